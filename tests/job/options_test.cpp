// The command line into the job state: which argument vectors give which job.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/job_state.h"
#include "job/options.h"

namespace {

struct options_case {
    std::vector<std::string> args; // after the program's name
    int result;
    uint8_t command;
    uint8_t mempak;
    uint32_t port;
    uint8_t slow;
    uint8_t transfer;
    int file_index;
    std::string out;
};

class ReadOptions : public ::testing::TestWithParam<options_case> {};

TEST_P(ReadOptions, GivesTheJob) {
    const options_case& c = GetParam();
    std::vector<std::string> storage{"cd64"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    job_state_reset();
    int file_index = -1;
    ::testing::internal::CaptureStdout();
    int result = read_options(static_cast<int>(storage.size()), argv.data(), &file_index);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(job.command_code, c.command);
    EXPECT_EQ(job.mempak_number, c.mempak);
    EXPECT_EQ(job.port_base, c.port);
    EXPECT_EQ(job.slow_mode, c.slow);
    EXPECT_EQ(job.transfer_only, c.transfer);
    if (c.result == 0) {
        EXPECT_EQ(file_index, c.file_index);
    }
}

constexpr uint8_t NONE = MEMPAK_NUMBER_NONE;

INSTANTIATE_TEST_SUITE_P(
    Table, ReadOptions,
    ::testing::Values(
        options_case{{"-loadmem", "f"}, 0, 1, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-loadmem1", "f"}, 0, 1, 0, 0x310, 0, 0, 2, ""},
        options_case{{"-savemem4", "f"}, 0, 8, 3, 0x310, 0, 0, 2, ""},
        options_case{{"-loadmem3", "-loadmem", "f"}, 0, 1, 2, 0x310, 0, 0, 3, ""},
        options_case{{"-loadmem2", "-savemem", "f"}, 0, 8, 1, 0x310, 0, 0, 3, ""},
        options_case{{"-loadeep", "f"}, 0, 2, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-saveeep", "f"}, 0, 9, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-loadsram", "f"}, 0, 3, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-loadflash", "f"}, 0, 3, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-savesram", "f"}, 0, 10, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-saveflash", "f"}, 0, 11, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-loadboot", "f"}, 0, 5, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-dumpcart", "f"}, 0, 7, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-runrom"}, 0, 12, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-runcart"}, 0, 13, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-loadrom", "-loadeep", "f"}, 0, 2, NONE, 0x310, 0, 0, 3, ""},
        options_case{{"-p320", "-p330", "-runcart"}, 0, 13, NONE, 0x330, 0, 0, 4, ""},
        options_case{{"-p300", "-s", "-t", "-loadrom", "r", "-s"}, 0, 6, NONE, 0x300, 1, 1, 5, ""},
        options_case{{"-dumpcart", "f", "-s"}, 0, 7, NONE, 0x310, 0, 0, 2, ""},
        options_case{{"-p320", "-s"}, 0, 0, NONE, 0x320, 1, 0, 3, ""},
        // Refusals: the options before the bad one have been applied.
        options_case{
            {"-p320", "-LOADROM", "f"}, 1, 0, NONE, 0x320, 0, 0, 0, "\nInvalid switch: -LOADROM\n"},
        options_case{{"-p"}, 1, 0, NONE, 0x310, 0, 0, 0, "\nInvalid switch: -p\n"},
        options_case{{"-p3100"}, 1, 0, NONE, 0x310, 0, 0, 0, "\nInvalid switch: -p3100\n"},
        options_case{
            {"-s", "-loadmem5", "f"}, 1, 0, NONE, 0x310, 1, 0, 0, "\nInvalid switch: -loadmem5\n"},
        options_case{{"-savemem0"}, 1, 0, NONE, 0x310, 0, 0, 0, "\nInvalid switch: -savemem0\n"},
        options_case{{"-"}, 1, 0, NONE, 0x310, 0, 0, 0, "\nInvalid switch: -\n"},
        options_case{{"-saveeep", "-game.eep"},
                     1,
                     9,
                     NONE,
                     0x310,
                     0,
                     0,
                     0,
                     "\nInvalid switch: -game.eep\n"}));

} // namespace
