// SPDX-License-Identifier: GPL-3.0-or-later
// A save that a signal, a reader that went away or a file-size limit ends:
// no temporary stays, an existing file keeps its bytes and what it is, a
// new one never appears, and the status is the signal's own.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "program_session.h"
#include "save_checks.h"

namespace {

namespace fs = std::filesystem;

// Every exchange takes this many status reads: the SRAM's 32768 bytes take
// a good while, and the signal comes when the first 4096 are on disk.
const std::string slow_device = "busy 20000\n";
constexpr off_t PARTLY_RECEIVED = 4096;

struct interrupt_case {
    const char* name;
    int number;
    bool target_existed;
};

void PrintTo(const interrupt_case& c, std::ostream* os) {
    *os << c.name;
}

struct save_folders {
    program_session sim;
    std::string box = sim.file("box");
    std::string tmp = sim.file("tmp");
    std::string target = box + "/game.sra";
    bytes old_save = pattern_bytes(1000, 40);
    explicit save_folders(bool target_existed) {
        fs::create_directory(box);
        fs::create_directory(tmp);
        write_file(sim.device_file("sram.bin"), pattern_bytes(32768, 41));
        if (target_existed)
            write_file(target, old_save);
    }
    environment env() const { return {{"CD64_IO", "sim:" + sim.device_dir()}, {"TMPDIR", tmp}}; }
};

class InterruptedSave : public ::testing::TestWithParam<interrupt_case> {};

TEST_P(InterruptedSave, LeavesNoTemporaryAndNoHalfFile) {
    const interrupt_case& c = GetParam();
    save_folders f(c.target_existed);
    write_text(f.sim.device_file("faults"), slow_device);
    std::vector<std::string> box_before = files_in(f.box);
    std::optional<file_identity> before;
    if (c.target_existed)
        before = identity_of(f.target);
    run_limits limits;
    limits.no_core_dump = true;

    background_program p(cd64_path(), {"-savesram", f.target}, f.env(), limits);
    ASSERT_NE(wait_for_temporary(f.box, PARTLY_RECEIVED, p), "")
        << "the save never reached its temporary file";
    p.signal(c.number);
    program_result r = p.wait();

    EXPECT_EQ(r.status, 128 + c.number) << r.out << r.err;
    if (c.target_existed) {
        EXPECT_EQ(read_file(f.target), f.old_save);
        EXPECT_EQ(identity_of(f.target), *before);
    } else {
        EXPECT_FALSE(file_exists(f.target));
    }
    EXPECT_EQ(files_in(f.box), box_before);
    EXPECT_EQ(files_in(f.tmp), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptedSave,
    ::testing::Values(
        interrupt_case{.name = "SIGINT_existing", .number = SIGINT, .target_existed = true},
        interrupt_case{.name = "SIGINT_new", .number = SIGINT, .target_existed = false},
        interrupt_case{.name = "SIGTERM_existing", .number = SIGTERM, .target_existed = true},
        interrupt_case{.name = "SIGTERM_new", .number = SIGTERM, .target_existed = false},
        interrupt_case{.name = "SIGHUP_existing", .number = SIGHUP, .target_existed = true},
        interrupt_case{.name = "SIGHUP_new", .number = SIGHUP, .target_existed = false},
        interrupt_case{.name = "SIGQUIT_existing", .number = SIGQUIT, .target_existed = true},
        interrupt_case{.name = "SIGQUIT_new", .number = SIGQUIT, .target_existed = false},
        interrupt_case{.name = "SIGPIPE_existing", .number = SIGPIPE, .target_existed = true},
        interrupt_case{.name = "SIGPIPE_new", .number = SIGPIPE, .target_existed = false}),
    [](const auto& info) { return std::string(info.param.name); });

// Written in place at the end, a hard-linked file is untouched before then.
TEST(InterruptedSave, LeavesAFileThatWouldBeWrittenInPlaceUntouched) {
    save_folders f(true);
    write_text(f.sim.device_file("faults"), slow_device);
    fs::create_hard_link(f.target, f.box + "/second-name");
    file_identity before = identity_of(f.target);

    background_program p(cd64_path(), {"-savesram", f.target}, f.env());
    ASSERT_NE(wait_for_temporary(f.box, PARTLY_RECEIVED, p), "");
    p.signal(SIGTERM);
    program_result r = p.wait();

    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(read_file(f.target), f.old_save);
    EXPECT_EQ(identity_of(f.target), before);
    EXPECT_EQ(files_in(f.box), (std::vector<std::string>{"game.sra", "second-name"}));
}

// cd64 -dumpcart x.bin | head: the progress line meets a pipe with no reader.
TEST(InterruptedSave, AClosedOutputPipeEndsTheDumpLikeSigpipe) {
    save_folders f(true);
    file_identity before = identity_of(f.target);
    run_limits limits;
    limits.output_unread = true;
    program_result r = run_program(cd64_path(), {"-dumpcart", f.target}, f.env(), limits);
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(read_file(f.target), f.old_save);
    EXPECT_EQ(identity_of(f.target), before);
    EXPECT_EQ(files_in(f.box), std::vector<std::string>{"game.sra"});
    EXPECT_EQ(files_in(f.tmp), std::vector<std::string>{});
}

// Removed while the download runs, the file is made again from the bytes
// received: they are never copied into a file that no longer has a name.
TEST(SaveWhileTheTargetIsRemoved, PutsTheBytesUnderTheNameAgain) {
    save_folders f(true);
    write_text(f.sim.device_file("faults"), "busy 5000\n");
    background_program p(cd64_path(), {"-savesram", f.target}, f.env());
    ASSERT_NE(wait_for_temporary(f.box, PARTLY_RECEIVED, p), "");
    fs::remove(f.target);
    program_result r = p.wait();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(f.target), read_file(f.sim.device_file("sram.bin")));
    EXPECT_EQ(files_in(f.box), std::vector<std::string>{"game.sra"});
}

struct size_limit_case {
    const char* name;
    bool target_existed;
};

void PrintTo(const size_limit_case& c, std::ostream* os) {
    *os << c.name;
}

class FileSizeLimit : public ::testing::TestWithParam<size_limit_case> {};

// ulimit -f as a shell sets it, SIGXFSZ at its default: the write fails and
// is reported instead of killing the run.
TEST_P(FileSizeLimit, IsAWriteErrorNotADeath) {
    const size_limit_case& c = GetParam();
    save_folders f(c.target_existed);
    write_text(f.sim.device_file("faults"), "");
    run_limits limits;
    limits.file_size_limit = 20000;
    limits.file_size_signal = true;
    program_result r = run_program(cd64_path(), {"-savesram", f.target}, f.env(), limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + waiting + "Receiving file from CD64 ...\n\nCould not write " +
                         f.target + "!\nFile too large\n");
    if (c.target_existed) {
        EXPECT_EQ(read_file(f.target), f.old_save);
    } else {
        EXPECT_FALSE(file_exists(f.target));
    }
    EXPECT_EQ(files_in(f.box),
              c.target_existed ? std::vector<std::string>{"game.sra"} : std::vector<std::string>{});
    EXPECT_EQ(files_in(f.tmp), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FileSizeLimit,
    ::testing::Values(size_limit_case{.name = "existing_file", .target_existed = true},
                      size_limit_case{.name = "new_file", .target_existed = false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
