// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line where a person reads it: on a terminal (a real
// pseudo-terminal here, of a set size where the case says) it shows the bytes
// done of the total, the rate and the time left, as many of them as fit the
// width, is rewritten in place and ends at 100 % with the time taken before
// "Done!"; Ctrl-C ends the line and says what stopped. Elsewhere it stays
// "NN%\r" byte for byte (the dialogue tests). The still-waiting notice wraps
// at word boundaries to the terminal's width.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "patch_builders.h"
#include "program_session.h"
#include "save_checks.h"
#include "terminal_program.h"

namespace {

// The lines of a progress display: each up to and with its "\r" or "\n".
std::vector<std::string> progress_lines(const std::string& progress, size_t* end) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = progress.find_first_of("\r\n", from)) != std::string::npos; from = at + 1)
        lines.push_back(progress.substr(from, at - from + 1));
    *end = from;
    return lines;
}

struct terminal_case {
    const char* name;
    const char* command;
    const char* heading; // the dialogue's line before the progress
};

void PrintTo(const terminal_case& c, std::ostream* os) {
    *os << c.name;
}

constexpr int32_t PROGRESS_STEP = 16384;
constexpr int32_t TRANSFER_BYTES = 1 << 20; // the sample cartridge, and the ROM sent

class TerminalProgress : public ::testing::TestWithParam<std::tuple<cd64_build, terminal_case>> {};

TEST_P(TerminalProgress, ShowsBytesRateAndTimeLeftInPlaceAndEndsAtAHundredBeforeDone) {
    const auto& [build, c] = GetParam();
    program_session sim(build);
    std::string file = sim.file("data.bin");
    if (std::string(c.command) == "-loadrom")
        write_file(file, native_rom(TRANSFER_BYTES));
    program_result r = run_on_terminal(build.executable, {c.command, file},
                                       {{"CD64_IO", "sim:" + sim.device_dir()}});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string head = build.banner + waiting + c.heading;
    ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    const std::string done =
        "Done!\n" + (std::string(c.command) == "-dumpcart" ? dump_check(file) : "");
    ASSERT_GE(r.out.size(), head.size() + done.size());
    ASSERT_EQ(r.out.substr(r.out.size() - done.size()), done) << r.out;
    std::string progress = r.out.substr(head.size(), r.out.size() - head.size() - done.size());

    // Every line but the last ends in "\r" and is rewritten by the next; the
    // last one ends the line, at 100 %, with the time the transfer took.
    size_t from = 0;
    std::vector<std::string> lines = progress_lines(progress, &from);
    EXPECT_EQ(from, progress.size()) << "text after the last line: " << progress.substr(from);
    ASSERT_EQ(lines.size(), size_t(TRANSFER_BYTES / PROGRESS_STEP + 1));

    const std::regex shape(
        R"((\d\d\d?)%  (\d+) of (\d+) bytes  (-- B/s|\d+(\.\d)? (B|KiB|MiB)/s)  )"
        R"((--:--|\d+:\d\d(:\d\d)?) left *\r)");
    const std::regex last_shape(
        R"((100)%  ((1048576)) bytes  (-- B/s|\d+(\.\d)? (B|KiB|MiB)/s)  in \d+:\d\d(:\d\d)? *\n)");
    size_t widest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        bool last = i + 1 == lines.size();
        ASSERT_TRUE(std::regex_match(lines[i], m, last ? last_shape : shape))
            << "line " << i << ": " << lines[i];
        long long done_bytes = last ? TRANSFER_BYTES : static_cast<long long>(i) * PROGRESS_STEP;
        EXPECT_EQ(std::stoi(m[1]), last ? 100 : static_cast<int>(done_bytes * 100 / TRANSFER_BYTES))
            << lines[i];
        EXPECT_EQ(std::stoll(m[2]), done_bytes) << lines[i];
        EXPECT_EQ(std::stoll(m[3]), TRANSFER_BYTES) << lines[i];
        EXPECT_EQ(lines[i].back(), last ? '\n' : '\r') << lines[i];
        // Each line covers the one before it, so nothing of an older one shows.
        EXPECT_GE(lines[i].size(), widest) << lines[i];
        widest = std::max(widest, lines[i].size());
    }
    EXPECT_EQ(lines.back().rfind("100%  1048576 bytes  ", 0), 0u) << lines.back();
    EXPECT_EQ(lines.back().find(" left"), std::string::npos) << lines.back();
}

INSTANTIATE_TEST_SUITE_P(
    EveryBuild, TerminalProgress,
    ::testing::Combine(::testing::ValuesIn(all_builds()),
                       ::testing::Values(terminal_case{.name = "dump",
                                                       .command = "-dumpcart",
                                                       .heading = "Dumping cart from CD64:\n"},
                                         terminal_case{.name = "rom_upload",
                                                       .command = "-loadrom",
                                                       .heading = "Sending ROM to CD64:\n"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// The fields of a progress line as shown, its padding and ending left out.
std::vector<std::string> shown_fields(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t at; (at = line.find("  ", from)) != std::string::npos; from = at + 2)
        fields.push_back(line.substr(from, at - from));
    fields.push_back(line.substr(from));
    return fields;
}

struct width_case {
    const char* name;
    unsigned short columns;
    size_t fields; // of every line before the last, whose extras vary in length
};

void PrintTo(const width_case& c, std::ostream* os) {
    *os << c.name;
}

class TerminalWidth : public ::testing::TestWithParam<std::tuple<cd64_build, width_case>> {};

// Each line stays within one column less than the width, padding included,
// so that the cursor never wraps; what does not fit is left out from the end,
// a field at a time.
TEST_P(TerminalWidth, LeavesOutTheExtrasThatDoNotFitAndNeverWraps) {
    const auto& [build, c] = GetParam();
    program_session sim(build);
    std::string file = sim.file("cart.z64");
    program_result r = run_on_terminal(build.executable, {"-dumpcart", file},
                                       {{"CD64_IO", "sim:" + sim.device_dir()}}, c.columns);
    ASSERT_EQ(r.status, 0) << r.out;
    std::string head = build.banner + waiting + "Dumping cart from CD64:\n";
    std::string done = "Done!\n" + dump_check(file);
    ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    ASSERT_TRUE(r.out.ends_with(done)) << r.out;
    size_t from = 0;
    std::vector<std::string> lines =
        progress_lines(r.out.substr(head.size(), r.out.size() - head.size() - done.size()), &from);
    ASSERT_EQ(lines.size(), size_t(TRANSFER_BYTES / PROGRESS_STEP + 1));
    for (size_t i = 0; i < lines.size(); ++i) {
        bool last = i + 1 == lines.size();
        EXPECT_LT(lines[i].size() - 1, size_t(c.columns)) << "line " << i << ": " << lines[i];
        std::vector<std::string> fields = shown_fields(lines[i]);
        if (!last) {
            EXPECT_EQ(fields.size(), c.fields) << "line " << i << ": " << lines[i];
            continue;
        }
        EXPECT_EQ(fields[0], "100%") << lines[i];
        if (fields.size() > 1) {
            EXPECT_EQ(fields[1], "1048576 bytes") << lines[i];
        }
        if (fields.size() > 3) {
            EXPECT_EQ(fields[3].rfind("in ", 0), 0u) << lines[i];
        }
        EXPECT_GE(fields.size(), c.fields) << "the last line is the shortest: " << lines[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryBuild, TerminalWidth,
    ::testing::Combine(
        ::testing::ValuesIn(all_builds()),
        ::testing::Values(
            width_case{.name = "ten_columns_percent_alone", .columns = 10, .fields = 1},
            width_case{.name = "thirty_columns_with_the_bytes", .columns = 30, .fields = 2},
            width_case{.name = "two_hundred_columns_everything", .columns = 200, .fields = 4})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class TerminalInterrupt : public ::testing::TestWithParam<std::tuple<cd64_build, terminal_case>> {};

// A Ctrl-C typed while the line stands ends it, and the next line says what
// stopped and that no file was written: a dump's target keeps what it held.
TEST_P(TerminalInterrupt, CtrlCEndsTheLineAndSaysWhatStoppedAndThatNoFileWasWritten) {
    const auto& [build, c] = GetParam();
    bool dump = std::string(c.command) == "-dumpcart";
    program_session sim(build);
    sim.faults("busy 3000\n"); // a slow device: the transfer takes many seconds
    std::string file = sim.file(dump ? "cart.z64" : "game.z64");
    bytes before = dump ? pattern_bytes(100, 9) : native_rom(TRANSFER_BYTES);
    write_file(file, before);
    terminal_program run(build.executable, {c.command, file},
                         {{"CD64_IO", "sim:" + sim.device_dir()}}, 100);
    std::string head = build.banner + waiting + c.heading;
    ASSERT_TRUE(run.read_until(head)) << run.out();
    // Two lines shown: the transfer is under way.
    ASSERT_TRUE(run.read_until("\r", head.size())) << run.out();
    ASSERT_TRUE(run.read_until("\r", run.out().find('\r', head.size()) + 1)) << run.out();
    run.type("\x03");
    program_result r = run.wait();

    EXPECT_EQ(r.status, 128 + SIGINT) << r.out;
    std::string stopped =
        dump ? "\nStopped dumping the cartridge to " + file + ": no file was written.\n"
             : "\nStopped sending " + file + " to the CD64: no file was written.\n";
    ASSERT_TRUE(r.out.ends_with("\r" + stopped)) << r.out;
    size_t from = 0;
    std::vector<std::string> lines = progress_lines(
        r.out.substr(head.size(), r.out.size() - head.size() - stopped.size()), &from);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(shown_fields(lines.back()).size(), 4u) << lines.back();
    EXPECT_EQ(lines.back().find("100%"), std::string::npos) << "stopped before the end";
    EXPECT_EQ(read_file(file), before);
    std::vector<std::string> left{"device", dump ? "cart.z64" : "game.z64"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(files_in(sim.file("")), left) << "nothing else is left in the folder";
}

INSTANTIATE_TEST_SUITE_P(
    EveryBuild, TerminalInterrupt,
    ::testing::Combine(::testing::ValuesIn(all_builds()),
                       ::testing::Values(terminal_case{.name = "dump",
                                                       .command = "-dumpcart",
                                                       .heading = "Dumping cart from CD64:\n"},
                                         terminal_case{.name = "rom_upload",
                                                       .command = "-loadrom",
                                                       .heading = "Sending ROM to CD64:\n"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A device is written directly, as a shell's ">" would: what came before the
// Ctrl-C has gone to it, and the line says so rather than that nothing was
// written.
TEST(TerminalInterruptOfADirectTarget, SaysTheBytesSoFarWentToTheDevice) {
    program_session sim;
    sim.faults("busy 3000\n");
    std::string null_device = sim.file("null");
    if (mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod is refused here (needs root)";
    terminal_program run(card_build().executable, {"-dumpcart", null_device},
                         {{"CD64_IO", "sim:" + sim.device_dir()}}, 100);
    std::string head = banner + waiting + "Dumping cart from CD64:\n";
    ASSERT_TRUE(run.read_until(head)) << run.out();
    ASSERT_TRUE(run.read_until("\r", head.size())) << run.out();
    run.type("\x03");
    program_result r = run.wait();
    EXPECT_EQ(r.status, 128 + SIGINT) << r.out;
    EXPECT_TRUE(r.out.ends_with("\r\nStopped dumping the cartridge to " + null_device +
                                ": the bytes so far went to it as they came.\n"))
        << r.out;
}

class TerminalTimeOut : public ::testing::TestWithParam<cd64_build> {};

// A device that goes silent half-way: the progress line is ended before the
// time-out's message, which would otherwise overwrite it.
TEST_P(TerminalTimeOut, EndsTheLineBeforeTheMessage) {
    program_session sim(GetParam());
    sim.faults("stop-after 40000\n"); // in the data phase, after the line for 32768
    std::string file = sim.file("cart.z64");
    program_result r = run_on_terminal(GetParam().executable, {"-dumpcart", file},
                                       {{"CD64_IO", "sim:" + sim.device_dir()}}, 100);
    EXPECT_EQ(r.status, 1) << r.out;
    std::string head = GetParam().banner + waiting + "Dumping cart from CD64:\n";
    std::string ending = "\r\nError! Timed out!\n" + silent_advice;
    ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    ASSERT_TRUE(r.out.ends_with(ending)) << r.out;
    size_t from = 0;
    std::vector<std::string> lines = progress_lines(
        r.out.substr(head.size(), r.out.size() - head.size() - ending.size() + 1), &from);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines.back().rfind("03%  32768 of 1048576 bytes", 0), 0u) << lines.back();
    EXPECT_FALSE(file_exists(file));
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, TerminalTimeOut, ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
