// The progress line where a person reads it: on a terminal (a real
// pseudo-terminal here) it shows the bytes done of the total, the rate and
// the time left, is rewritten in place and ends at 100 % before "Done!".
// Elsewhere it stays "NN%\r" byte for byte (the dialogue tests).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pty.h>
#include <regex>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "patch_builders.h"
#include "program_session.h"

namespace {

// Runs the program with standard output (and input and error) on a new
// pseudo-terminal, in raw mode so that its bytes arrive as written, and
// returns everything it printed.
program_result run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                               const environment& env) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return {.status = -1, .out = std::string("forkpty: ") + std::strerror(errno), .err = ""};
    if (pid == 0) {
        termios raw{};
        tcgetattr(STDOUT_FILENO, &raw);
        cfmakeraw(&raw);
        tcsetattr(STDOUT_FILENO, TCSANOW, &raw);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    std::string out;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n > 0)
            out.append(chunk, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the program's side is closed
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    return {.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            .out = out,
            .err = ""};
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
    const std::string done = "Done!\n";
    ASSERT_GE(r.out.size(), head.size() + done.size());
    ASSERT_EQ(r.out.substr(r.out.size() - done.size()), done) << r.out;
    std::string progress = r.out.substr(head.size(), r.out.size() - head.size() - done.size());

    // Every line but the last ends in "\r" and is rewritten by the next; the
    // last one ends the line, at 100 %.
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = progress.find_first_of("\r\n", from)) != std::string::npos; from = at + 1)
        lines.push_back(progress.substr(from, at - from + 1));
    EXPECT_EQ(from, progress.size()) << "text after the last line: " << progress.substr(from);
    ASSERT_EQ(lines.size(), size_t(TRANSFER_BYTES / PROGRESS_STEP + 1));

    const std::regex shape(
        R"((\d\d\d?)%  (\d+) of (\d+) bytes  (-- B/s|\d+(\.\d)? (B|KiB|MiB)/s)  )"
        R"((--:--|\d+:\d\d(:\d\d)?) left *[\r\n])");
    size_t widest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, shape)) << "line " << i << ": " << lines[i];
        bool last = i + 1 == lines.size();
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
    EXPECT_EQ(lines.back().rfind("100%  1048576 of 1048576 bytes  ", 0), 0u) << lines.back();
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

} // namespace
