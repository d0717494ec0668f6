// A CD64 that never answers the handshake: the wait has no bound, as ever,
// but what was printed is out while it lasts (standard output a file), after
// 5 s one line names what is waited for and what to check, and Ctrl-C ends
// the run with SIGINT's status and nothing lost.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "program_session.h"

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

    std::string notice = unanswered_notice(GetParam(), sim);
    EXPECT_EQ(wait_for_text(out, notice, p), before_notice + notice);
    p.signal(SIGINT);
    program_result r = p.wait();
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_EQ(read_text(out), before_notice + notice);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, UnansweredHandshake, ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
