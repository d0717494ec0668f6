// SPDX-License-Identifier: GPL-3.0-or-later
// scripts/demo.sh's set-up steps: one line each, what the command printed
// kept aside while it succeeds and shown, with its status, when it fails.

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace {

struct step_case {
    const char* name;
    const char* command; // run by the step
    int status;          // of the script
    const char* out;
    const char* err;
};

void PrintTo(const step_case& c, std::ostream* os) {
    *os << c.name;
}

class QuietStep : public ::testing::TestWithParam<step_case> {};

TEST_P(QuietStep, IsOneLineUnlessItFails) {
    const step_case& c = GetParam();
    scratch_dir temporary; // where the output is kept aside meanwhile
    program_result r =
        run_program("/bin/bash",
                    {"-c", std::string("set -euo pipefail; . ") + CD64_QUIET_STEP_SCRIPT +
                               "; quiet_step 'Building' " + c.command + "; echo after"},
                    {{"TMPDIR", temporary.path()}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << "the kept output is removed";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, QuietStep,
    ::testing::Values(step_case{.name = "success_is_one_line",
                                .command = "sh -c 'echo compiling; echo warning >&2'",
                                .status = 0,
                                .out = "Building ... done\nafter\n",
                                .err = ""},
                      step_case{
                          .name = "failure_shows_what_it_printed_and_ends_the_script",
                          .command = "sh -c 'echo compiling; echo error: it broke >&2; exit 3'",
                          .status = 3,
                          .out = "Building ... failed (status 3):\n",
                          .err = "compiling\nerror: it broke\n"}),
    [](const auto& info) { return info.param.name; });

} // namespace
