// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers as calls of the library, one after another in this process,
// against the simulated CD64 in-process (CD64_IO's sim: form as the
// request's driver): each result is the transfer's, and a thousand calls
// leave the process with the descriptors and the heap they found.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cd64_build.h"
#include "job/transfer.h"
#include "patch_builders.h"
#include "sim/device_store.h"
#include "sim/sim_device.h"
#include "test_support.h"

namespace {

// Calls the transfer library repeatedly in this process, over each kind of link, with a folder on
// disk playing the device. The fixture makes that folder and the input files, call() turns a
// command into a request, and run() prepares one step, makes the call and compares the resulting
// files. On top of these the tests check a mixed sequence, the descriptors and heap left after
// many calls, and the messages and progress a caller receives. The counting helpers give totals
// that mean something when compared with an earlier reading.
int open_descriptors() {
    int count = 0;
    // The descriptor opened here is listed too and so counts itself. That adds one to every
    // reading and drops out when two are compared.
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return -1;
    // Skips "." and ".."; the other entries are descriptor numbers.
    while (dirent* entry = readdir(folder))
        count += entry->d_name[0] != '.';
    closedir(folder);
    return count;
}

size_t heap_in_use() {
    // Bytes in blocks now allocated, not the memory taken from the system, so freed blocks kept by
    // malloc for reuse do not count.
    return mallinfo2().uordblks;
}

// Standard output goes to /dev/null while the transfers run: a thousand
// calls print a few thousand lines.
class quiet_output {
  public:
    quiet_output() {
        // Text still buffered belongs to the real output, so it must leave before the descriptor
        // is switched.
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // After this, descriptor 1 refers to /dev/null by itself, so the extra descriptor can be
        // closed.
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~quiet_output() {
        // Flushed while descriptor 1 is still /dev/null; otherwise the last buffered lines of the
        // transfers would appear on the restored output.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    quiet_output(const quiet_output&) = delete;
    quiet_output& operator=(const quiet_output&) = delete;

  private:
    int saved_ = -1;
};

struct link_case {
    const char* name;
    link_variant_kind link;
};

void PrintTo(const link_case& c, std::ostream* os) {
    *os << c.name;
}

// What one call is to do, and what it should give.
enum class step { save, restore, rom, refused_restore };

// GoogleTest builds a new fixture for each test, so every test starts with its own scratch folder
// and device.
class TransferCalls : public ::testing::TestWithParam<link_case> {
  protected:
    void SetUp() override {
        std::string error;
        // A failed assertion here keeps the test body from running without a device.
        ASSERT_TRUE(sim_device_init(device_dir, error)) << error;
        driver = "sim:" + device_dir;
        rom = native_rom(65536);
        write_file(rom_path, rom);
        write_file(patch_path, ips_builder().literal(0x1000, {1, 2, 3, 4}).build());
        patched_rom = rom;
        // Applies the patch by hand: bytes 0x1000 to 0x1003 become 1, 2, 3, 4, the same as the IPS
        // record written above.
        for (uint8_t i = 0; i < 4; ++i)
            patched_rom[0x1000 + i] = uint8_t(i + 1);
    }

    // The request borrows its strings from the fixture and from file, so they have to live until
    // cd64_transfer returns. A temporary passed as file does, since it lasts to the end of the
    // calling expression.
    transfer_result call(uint8_t command, const std::string& file, bool with_patch = false,
                         const transfer_events& events = {}) {
        transfer_request request = {
            .link = GetParam().link,
            .command_code = command,
            .data_file_name = file.c_str(),
            .patch_names = with_patch ? patch_names : nullptr,
            .patch_name_count = with_patch ? 1 : 0,
            .mempak_number = MEMPAK_NUMBER_NONE,
            .slow_mode = false,
            .transfer_only = false,
            .port_base = operations_of_link(GetParam().link).default_port_base,
            .driver = driver.c_str(),
            .typed_count = 0,
            .typed = nullptr,
            .file_index = 0,
            .events = events,
        };
        return cd64_transfer(request);
    }

    // Carries out the step with content from seed; says what was wrong, or
    // nothing.
    std::string run(step what, uint32_t seed) {
        // Problems come back as text and not as assertions, so the long test can go on and collect
        // them with the number of the transfer.
        switch (what) {
        case step::save: {
            bytes eeprom = pattern_bytes(device_size::eeprom, seed);
            write_file(device_dir + "/" + device_file::eeprom, eeprom);
            // Removes the previous save, so a call that wrote nothing cannot pass on an old file.
            std::remove(save_path.c_str());
            transfer_result result = call(CMD_SAVE_EEPROM, save_path);
            if (result.status != 0 || result.failure != TRANSFER_SUCCEEDED)
                return "the save failed at " + std::string(transfer_failure_name(result.failure));
            return read_file(save_path) == eeprom ? "" : "the save's bytes differ";
        }
        case step::restore: {
            // The seed changes from call to call, so EEPROM contents left by an earlier step do
            // not match what is expected now.
            bytes eeprom = pattern_bytes(device_size::eeprom, seed);
            write_file(restore_path, eeprom);
            transfer_result result = call(CMD_LOAD_EEPROM, restore_path);
            if (result.status != 0 || result.failure != TRANSFER_SUCCEEDED)
                return "the restore failed at " +
                       std::string(transfer_failure_name(result.failure));
            return read_file(device_dir + "/" + device_file::eeprom) == eeprom
                       ? ""
                       : "the device's EEPROM differs";
        }
        case step::rom: {
            transfer_result result = call(CMD_LOAD_ROM, rom_path, true);
            if (result.status != 0 || result.failure != TRANSFER_SUCCEEDED)
                return "the ROM upload failed at " +
                       std::string(transfer_failure_name(result.failure));
            return read_file(device_dir + "/" + device_file::rom) == patched_rom
                       ? ""
                       : "the device's ROM is not the patched one";
        }
        // No step creates absent.eep, so this drives the error path, whose clean-up the descriptor
        // and heap counts then cover.
        case step::refused_restore: {
            transfer_result result = call(CMD_LOAD_EEPROM, work / "absent.eep");
            return result.status == 1 && result.failure == TRANSFER_FAILED_DATA_FILE
                       ? ""
                       : "a restore from no file gave status " + std::to_string(result.status) +
                             " at " + transfer_failure_name(result.failure);
        }
        }
        // Reached just for a value outside the enumerators, since every case returns.
        return "no such step";
    }

    // Declared first because members are initialised in order and the paths below are built from
    // it.
    scratch_dir work;
    std::string device_dir = work / "device";
    std::string driver;
    std::string save_path = work / "saved.eep";
    std::string restore_path = work / "restored.eep";
    std::string rom_path = work / "game.z64";
    std::string patch_path = work / "fix.ips";
    // Points into patch_path's own buffer, so that string must be declared earlier and not be
    // changed afterwards.
    char* patch_names[1] = {patch_path.data()};
    bytes rom;
    bytes patched_rom;
};

TEST_P(TransferCalls, ASaveARestoreAndARomOneAfterTheOther) {
    quiet_output quiet;
    EXPECT_EQ(run(step::save, 1), "");
    EXPECT_EQ(run(step::restore, 2), "");
    EXPECT_EQ(run(step::rom, 3), "");
}

TEST_P(TransferCalls, AThousandLeaveTheDescriptorsAndTheHeapAsTheTenthDid) {
    // Indexed by i % 4, so the run begins with a restore at i = 1 and reaches the first save at i
    // = 4. By the tenth transfer every kind has run at least twice.
    constexpr step cycle[] = {step::save, step::restore, step::rom, step::refused_restore};
    std::vector<std::string> wrong;
    // Allocated ahead of the first reading, so the vector's own storage does not show up as
    // growth.
    wrong.reserve(1000);
    int descriptors_at_ten = 0, descriptors_at_end = 0;
    size_t heap_at_ten = 0, heap_at_end = 0;
    {
        // Both readings are taken while this object lives, so its saved descriptor is in both
        // counts.
        quiet_output quiet;
        for (uint32_t i = 1; i <= 1000; ++i) {
            std::string what = run(cycle[i % std::size(cycle)], i);
            if (!what.empty() && wrong.size() < 10)
                wrong.push_back("transfer " + std::to_string(i) + ": " + what);
            // The baseline is not taken at the start, because early calls may allocate things that
            // stay for the life of the process, such as stdio buffers.
            if (i == 10) {
                descriptors_at_ten = open_descriptors();
                heap_at_ten = heap_in_use();
            }
        }
        descriptors_at_end = open_descriptors();
        heap_at_end = heap_in_use();
    }
    // Checked after the quiet scope has closed, so that failure messages reach the real output.
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
    EXPECT_EQ(descriptors_at_end, descriptors_at_ten);
    EXPECT_EQ(heap_at_end, heap_at_ten);
}

// What a caller hears: the program's own words after its banner, and the
// progress at every multiple of 16,384.
struct heard {
    // Appended by the length given, without relying on a terminating zero.
    std::string said;
    std::vector<std::pair<int32_t, int32_t>> progress;
};

TEST_P(TransferCalls, EventsHearWhatTheProgramSaysAndHowFarItIs) {
    heard events_heard;
    // Lambdas without captures convert to plain function pointers; the context pointer is how they
    // reach events_heard.
    transfer_events events = {
        .context = &events_heard,
        .message = [](void* context, const char* text,
                      size_t length) { static_cast<heard*>(context)->said.append(text, length); },
        .progress =
            [](void* context, int32_t done, int32_t total) {
                static_cast<heard*>(context)->progress.emplace_back(done, total);
            },
    };
    transfer_result result = call(CMD_LOAD_ROM, rom_path, true, events);
    EXPECT_EQ(result.status, 0);

    const cd64_build& build = GetParam().link == LINK_LPT ? lpt_build() : card_build();
    // Repeats the same upload through the program, on the same device folder, so its output can be
    // held against what the library reported.
    program_result program =
        run_program(build.executable, {"-loadrom", rom_path, patch_path}, {{"CD64_IO", driver}});
    EXPECT_EQ(program.status, 0);
    EXPECT_EQ(build.banner + events_heard.said, program.out);
    // A report comes before each block of 16,384, so 65,536 bytes give four, from 0 to 49,152, and
    // none for the finished total.
    const std::vector<std::pair<int32_t, int32_t>> steps = {
        {0, 65536}, {16384, 65536}, {32768, 65536}, {49152, 65536}};
    EXPECT_EQ(events_heard.progress, steps);
}

TEST_P(TransferCalls, ARequestWithoutACommandIsRefusedBeforeThePortsAreOpened) {
    heard events_heard;
    transfer_events events = {
        .context = &events_heard,
        .message = [](void* context, const char* text,
                      size_t length) { static_cast<heard*>(context)->said.append(text, length); },
        .progress = nullptr,
    };
    // A driver no one could open: the refusal comes first.
    driver = "no-such-driver";
    // Had the driver been tried first, the failure would be a different one and the text would not
    // be just the missing command's.
    transfer_result result = call(CMD_NONE, rom_path, false, events);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.failure, TRANSFER_FAILED_REQUEST);
    EXPECT_EQ(events_heard.said, "\nNo command given!\n");
}

INSTANTIATE_TEST_SUITE_P(Links, TransferCalls,
                         ::testing::Values(link_case{.name = "card", .link = LINK_CARD},
                                           link_case{.name = "lpt", .link = LINK_LPT}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
