// SPDX-License-Identifier: GPL-3.0-or-later
// cd64 handed closed standard descriptors (cd64 -dumpcart x.bin >&-): the
// files it opens never take their numbers, so its messages never land in a
// dump or go to a port server as requests.

#include <gtest/gtest.h>

#include <filesystem>

#include "program_session.h"

namespace {

struct closed_case {
    const char* name;
    std::vector<int> closed;
};

void PrintTo(const closed_case& c, std::ostream* os) {
    *os << c.name;
}

class ClosedDescriptors : public ::testing::TestWithParam<closed_case> {};

// Whichever file is opened first would take the number: here a file of the
// simulated device's, or the dump itself.
TEST_P(ClosedDescriptors, AreTakenByNoFile) {
    program_session sim;
    run_limits limits;
    limits.closed_fds = GetParam().closed;
    program_result r = sim.run({"-dumpcart", sim.file("cart.bin")}, limits);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(sim.file("cart.bin")), read_file(sim.device_file("cartridge.bin")));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sim.file("")))
        if (entry.is_regular_file()) {
            EXPECT_EQ(read_text(entry.path()).find("Comms Link version"), std::string::npos)
                << entry.path();
        }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptors,
                         ::testing::Values(closed_case{.name = "output", .closed = {1}},
                                           closed_case{.name = "input_output_and_error",
                                                       .closed = {0, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClosedOutput, NeverBecomesThePortServersSocket) {
    program_session sim;
    bytes eeprom = pattern_bytes(2048, 50);
    write_file(sim.device_file("eeprom.bin"), eeprom);
    write_text(sim.device_file("faults"), "");
    std::string socket_path = sim.file("ports");
    background_program server(cd64_sim_path(), {"serve", sim.device_dir(), socket_path, "--once"});
    ASSERT_TRUE(wait_for_path(socket_path));
    run_limits limits;
    limits.closed_fds = {1};
    program_result r = run_program(cd64_path(), {"-saveeep", sim.file("game.eep")},
                                   {{"CD64_IO", "socket:" + socket_path}}, limits);
    program_result served = server.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(sim.file("game.eep")), eeprom);
    EXPECT_EQ(served.status, 0) << served.err;
    EXPECT_EQ(served.err.find("violation"), std::string::npos) << served.err;
}

} // namespace
