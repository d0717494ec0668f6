// SPDX-License-Identifier: GPL-3.0-or-later
// A CD64 that never answers the handshake: the wait has no bound, as ever,
// but what was printed is out while it lasts (standard output a file), after
// 5 s one notice, wrapped at word boundaries to the width (80 columns, or the
// terminal's), names what is waited for and what to check, and Ctrl-C ends
// the run with SIGINT's status and nothing lost.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "program_session.h"
#include "terminal_program.h"

namespace {

// Polls path until it holds want, or the program has ended, or a long while
// has passed; returns what it holds then.
std::string wait_for_text(const std::string& path, const std::string& want,
                          const background_program& p) {
    std::string text;
    for (int tries = 0; tries < 30000; ++tries) {
        text = file_exists(path) ? read_text(path) : "";
        if (text.find(want) != std::string::npos || kill(p.pid(), 0) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return text;
}

std::string unanswered_notice(const cd64_build& build, const program_session& sim) {
    std::string link = build.link == link_kind::card ? "the Comms Link card at 0x310"
                                                     : "the parallel port at 0x378";
    return "Still waiting for the CD64 to answer the handshake after 5 s, on " + link +
           " (driver sim:" + sim.device_dir() +
           "): check that the CD64 is switched on and shows its PC-link screen, the cable and "
           "the port. Ctrl-C stops.\n";
}

// The notice as printed is the one-line text with some of its spaces made
// line breaks, each line as long as it can be within columns: a line ends
// where its next word would not fit, or holds one word too long for any.
::testing::AssertionResult wrapped_at_words(const std::string& printed, const std::string& text,
                                            size_t columns) {
    std::string joined = printed;
    for (char& c : joined)
        if (c == '\n')
            c = ' ';
    joined.back() = '\n';
    if (joined != text || printed.back() != '\n')
        return ::testing::AssertionFailure() << "not the notice with breaks for spaces:\n"
                                             << printed;
    std::vector<std::string> lines;
    for (size_t from = 0, at; (at = printed.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(printed.substr(from, at - from));
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line.front() == ' ' || line.back() == ' ')
            return ::testing::AssertionFailure() << "line " << i << " is \"" << line << "\"";
        if (line.size() > columns && line.find(' ') != std::string::npos)
            return ::testing::AssertionFailure()
                   << "line " << i << " is wider than " << columns << ": " << line;
        if (i + 1 < lines.size()) {
            size_t next_word = lines[i + 1].find(' ');
            if (next_word == std::string::npos)
                next_word = lines[i + 1].size();
            if (line.size() + 1 + next_word <= columns)
                return ::testing::AssertionFailure()
                       << "line " << i << " breaks before a word that fits: " << line;
        }
    }
    if (lines.size() < 2)
        return ::testing::AssertionFailure() << "not wrapped: " << printed;
    return ::testing::AssertionSuccess();
}

class UnansweredHandshake : public ::testing::TestWithParam<cd64_build> {};

TEST_P(UnansweredHandshake, IsNamedAfterFiveSecondsWithEveryLineOutAndCtrlCEndsIt) {
    program_session sim(GetParam());
    sim.faults("stop-after 0\n"); // busy for good: switched off, or busy with a game
    std::string out = sim.file("out.txt");
    run_limits limits;
    limits.output_file = out;
    background_program p(GetParam().executable, {"-runcart"},
                         {{"CD64_IO", "sim:" + sim.device_dir()}}, limits);

    std::string before_notice = GetParam().banner + waiting;
    EXPECT_EQ(wait_for_text(out, before_notice, p), before_notice);
    EXPECT_EQ(kill(p.pid(), 0), 0) << "the run ended instead of waiting";

    // Not a terminal: wrapped at 80 columns.
    std::string notice = unanswered_notice(GetParam(), sim);
    std::string printed = wait_for_text(out, "Ctrl-C stops.\n", p);
    ASSERT_EQ(printed.rfind(before_notice, 0), 0u) << printed;
    EXPECT_TRUE(wrapped_at_words(printed.substr(before_notice.size()), notice, 80));
    p.signal(SIGINT);
    program_result r = p.wait();
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_EQ(read_text(out), printed);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, UnansweredHandshake, ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

class UnansweredHandshakeOnATerminal : public ::testing::TestWithParam<cd64_build> {};

// On a terminal the notice wraps to its width, and a Ctrl-C typed ends the run.
TEST_P(UnansweredHandshakeOnATerminal, WrapsTheNoticeToTheWidthAndCtrlCEndsIt) {
    program_session sim(GetParam());
    sim.faults("stop-after 0\n");
    constexpr unsigned short columns = 50;
    terminal_program run(GetParam().executable, {"-runcart"},
                         {{"CD64_IO", "sim:" + sim.device_dir()}}, columns);
    std::string before_notice = GetParam().banner + waiting;
    ASSERT_TRUE(run.read_until("Ctrl-C stops.\n")) << run.out();
    run.type("\x03");
    program_result r = run.wait();
    EXPECT_EQ(r.status, 128 + SIGINT);
    ASSERT_EQ(r.out.rfind(before_notice, 0), 0u) << r.out;
    EXPECT_TRUE(wrapped_at_words(r.out.substr(before_notice.size()),
                                 unanswered_notice(GetParam(), sim), columns));
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, UnansweredHandshakeOnATerminal,
                         ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
