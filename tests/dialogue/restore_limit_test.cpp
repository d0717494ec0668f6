// SPDX-License-Identifier: GPL-3.0-or-later
// A restore of a file the memory cannot take, and an empty one, is refused
// before the device hears a byte of the command, in every build; a file
// shorter than the memory is restored as it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "program_session.h"

namespace {

// Writes a save file of a chosen length, runs one restore command on it and checks the status, the
// output and the device's own file. RestoreLength crosses the table of cases with every build; a
// case without a refusal text must succeed, and the others must leave the device's file as it was.
// The last test takes its bounds from the README's command table instead, so a limit changed in
// the program alone or in the table alone fails there.
constexpr size_t MEMPAK_IMAGE_HEADER = 4160;

struct restore_case {
    const char* name;
    const char* command;
    // The limit applies to this part alone: the full image case writes 4160 + 32768 = 36928 bytes
    // and is still accepted.
    size_t length;                 // of the data to send, after an image header when there is one
    bool mempak_image = false;     // the file begins with a mempak image header
    const char* device;            // the device's file the data lands in
    // A null here selects the success branch of the test, so a case that should be refused must
    // set it.
    const char* refusal = nullptr; // after the file's name; null: restored
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of
// restore_case; a failure then prints the name instead of raw bytes.
void PrintTo(const restore_case& c, std::ostream* os) {
    *os << c.name;
}

// Limits are tried from both sides where a case exists for each: 2048 and 2049 for the EEPROM,
// 131072 and 131073 for flash, and 32768 and 32769 after a mempak image header. The initializers
// must follow the order of the struct's fields.
const restore_case restore_cases[] = {
    {.name = "sram_save_into_eeprom",
     .command = "-loadeep",
     .length = 32768,
     .device = "eeprom.bin",
     .refusal = " is 32768 bytes long; the EEPROM takes 1 to 2048 bytes!\n"},
    {.name = "eeprom_one_byte_over",
     .command = "-loadeep",
     .length = 2049,
     .device = "eeprom.bin",
     .refusal = " is 2049 bytes long; the EEPROM takes 1 to 2048 bytes!\n"},
    {.name = "eeprom_16kbit", .command = "-loadeep", .length = 2048, .device = "eeprom.bin"},
    {.name = "eeprom_4kbit", .command = "-loadeep", .length = 512, .device = "eeprom.bin"},
    {.name = "cartridge_into_mempak",
     .command = "-loadmem2",
     .length = 1 << 20,
     .device = "mempak2.bin",
     .refusal = " is 1048576 bytes long; a mempak takes 1 to 32768 bytes!\n"},
    {.name = "mempak_one_byte_over",
     .command = "-loadmem",
     .length = 32769,
     .device = "mempak1.bin",
     .refusal = " is 32769 bytes long; a mempak takes 1 to 32768 bytes!\n"},
    {.name = "mempak_image_one_byte_over",
     .command = "-loadmem3",
     .length = 32769,
     .mempak_image = true,
     .device = "mempak3.bin",
     .refusal = " holds 32769 bytes after its mempak image header; a mempak takes 1 to 32768 "
                "bytes!\n"},
    {.name = "mempak_image_of_header_alone",
     .command = "-loadmem",
     .length = 0,
     .mempak_image = true,
     .device = "mempak1.bin",
     .refusal = " holds 0 bytes after its mempak image header; a mempak takes 1 to 32768 "
                "bytes!\n"},
    {.name = "mempak_image_full",
     .command = "-loadmem4",
     .length = 32768,
     .mempak_image = true,
     .device = "mempak4.bin"},
    {.name = "flash_full", .command = "-loadflash", .length = 131072, .device = "sram.bin"},
    {.name = "flash_one_byte_over",
     .command = "-loadflash",
     .length = 131073,
     .device = "sram.bin",
     .refusal = " is 131073 bytes long; the SRAM or flash takes 1 to 131072 bytes!\n"},
    {.name = "empty_sram",
     .command = "-loadsram",
     .length = 0,
     .device = "sram.bin",
     .refusal = " is 0 bytes long; the SRAM or flash takes 1 to 131072 bytes!\n"},
    {.name = "empty_eeprom",
     .command = "-loadeep",
     .length = 0,
     .device = "eeprom.bin",
     .refusal = " is 0 bytes long; the EEPROM takes 1 to 2048 bytes!\n"},
    {.name = "empty_mempak",
     .command = "-loadmem1",
     .length = 0,
     .device = "mempak1.bin",
     .refusal = " is 0 bytes long; a mempak takes 1 to 32768 bytes!\n"},
    {.name = "empty_bootemu",
     .command = "-loadboot",
     .length = 0,
     .device = "bootemu.bin",
     .refusal = " is 0 bytes long; a boot emulator takes at least 1 byte!\n"},
};

class RestoreLength : public ::testing::TestWithParam<std::tuple<cd64_build, restore_case>> {};

TEST_P(RestoreLength, IsRefusedBeforeTheDeviceHearsAByteOrRestoredWhole) {
    const auto& [build, c] = GetParam();
    program_session sim(build);
    bytes data = pattern_bytes(c.length, 23);
    bytes file = data;
    if (c.mempak_image) {
        // The assignment replaces the copied data with the header alone, so the data is appended
        // again below. With a length of 0 the file is 4160 bytes long, yet the expected refusal
        // counts 0.
        file.assign(MEMPAK_IMAGE_HEADER, 0xEE);
        // Eleven characters are copied without the terminating zero; the rest of the header keeps
        // the 0xEE filler, which would show up in the device's file if the header were sent along.
        std::memcpy(file.data(), "123-456-STD", 11);
        file.insert(file.end(), data.begin(), data.end());
    }
    std::string name = sim.file("save.bin");
    write_file(name, file);
    // Taken before the run, because a refusal must leave a missing file missing as well as an
    // existing one unchanged.
    bool existed = file_exists(sim.device_file(c.device));
    bytes before = existed ? read_file(sim.device_file(c.device)) : bytes{};

    program_result r = sim.run({c.command, name});
    if (c.refusal) {
        EXPECT_EQ(r.status, 1) << r.err;
        // The whole output is compared, so a refusal that came only after the waiting notice would
        // fail.
        EXPECT_EQ(r.out, build.banner + "\n" + name + c.refusal);
        EXPECT_TRUE(sim.nothing_sent_past_setup());
        EXPECT_EQ(file_exists(sim.device_file(c.device)), existed);
        if (existed) {
            EXPECT_EQ(read_file(sim.device_file(c.device)), before);
        }
    } else {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // Only -loadflash prints a note of its own, and it stands between the banner and the
        // waiting notice.
        std::string flash_note = std::string(c.command) == "-loadflash" ? loadflash_note : "";
        EXPECT_EQ(r.out, build.banner + flash_note + waiting + "Sending file to CD64 ...\nDone!\n");
        // Compared with the data and not with the file written, so an image header must have been
        // dropped. A short file is not padded either: the 512-byte EEPROM case must leave exactly
        // 512 bytes.
        EXPECT_EQ(read_file(sim.device_file(c.device)), data);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, RestoreLength,
                         ::testing::Combine(::testing::ValuesIn(all_builds()),
                                            ::testing::ValuesIn(restore_cases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace

// The README's table of what each command reaches gives the program's own
// bounds: the first switch of each restore and of -loadboot, at one byte
// past what its memory holds, is refused with that bound.
struct readme_limit {
    // The whole table line, kept for failure messages.
    std::string row;
    std::string command;
    long most_bytes; // 0: no bound ("—"), only "at least 1 byte"
};

std::vector<readme_limit> readme_limits() {
    std::vector<readme_limit> limits;
    // Group 1 is the first switch of the row, group 2 its family and group 4 the digits of the
    // bound. Group 4 stays empty when the cell holds a dash.
    const std::regex row(
        R"(\| `(-[a-z0-9]+)`[^|]*\| ([a-zA-Z ]+) \| [^|]+ \| (([0-9,]+) bytes|—) \|.*)");
    for (const std::string& line : markdown_table_rows(
             CD64_SOURCE_DIR "/README.md", "| command | family | reaches | holds | `cd64-lpt` "
                                           "without `-s` moves | `-s` | `-t` |")) {
        std::smatch m;
        // The match must cover the whole line, and it comes before the family is looked at, so a
        // row of any family that no longer fits the pattern fails the test instead of dropping out
        // unnoticed.
        if (!std::regex_match(line, m, row)) {
            ADD_FAILURE() << "a row of README.md's command table this test cannot read: " << line;
            continue;
        }
        if (m[2] != "restore" && m[2] != "boot emulator")
            continue;
        std::string digits = m[4];
        // std::stol stops at a comma: "2,048" would be read as 2 instead of 2048.
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        limits.push_back({line, m[1], digits.empty() ? 0 : std::stol(digits)});
    }
    return limits;
}

TEST(RestoreLengthTable, TheReadmeGivesTheBoundsTheProgramKeeps) {
    std::vector<readme_limit> limits = readme_limits();
    // Without this count, a table that yielded no rows would let the loop below pass without
    // testing anything.
    ASSERT_EQ(limits.size(), 5u) << "README.md: one row per restore command and -loadboot";
    for (const readme_limit& limit : limits) {
        program_session sim;
        std::string name = sim.file("save.bin");
        // One byte past the bound, or an empty file where there is none: 2048 gives 2049 bytes, 0
        // gives 0.
        write_file(
            name,
            pattern_bytes(static_cast<size_t>(limit.most_bytes + (limit.most_bytes ? 1 : 0)), 5));
        program_result r = sim.run({limit.command, name});
        std::string takes = limit.most_bytes
                                ? "takes 1 to " + std::to_string(limit.most_bytes) + " bytes!\n"
                                : std::string("takes at least 1 byte!\n");
        EXPECT_EQ(r.status, 1) << limit.row;
        // Only the end is compared, since the text before it names the file, its length and the
        // kind of memory, which the table row does not supply in that wording.
        EXPECT_TRUE(r.out.ends_with(takes)) << limit.row << "\n" << r.out;
    }
}
