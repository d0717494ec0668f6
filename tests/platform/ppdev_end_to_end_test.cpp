// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel-port build over ppdev, end to end: cd64-lpt with the kernel's
// ppdev replaced by a fake that drives the simulated CD64's registers, so
// the driver's translation of every register value into ioctls is checked
// against the same device model as the direct path. Each command is run both
// ways; the device must see the same conversation, cycle for cycle, and the
// user the same output, files and status.

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "patch_builders.h"
#include "sim/sim_device.h"
#include "test_support.h"

namespace {

struct ppdev_case {
    const char* name;
    std::vector<std::string> args; // FILE stands for the data file, PATCH for a patch
    const char* faults;
    int status; // of both runs
};

void PrintTo(const ppdev_case& c, std::ostream* os) {
    *os << c.name;
}

class PpdevEndToEnd : public ::testing::TestWithParam<ppdev_case> {};

// One device folder for each way of reaching it, with the same content.
struct one_way {
    scratch_dir dir;
    std::string device = dir / "device";
    program_result run;
};

TEST_P(PpdevEndToEnd, TheDeviceSeesWhatTheDirectPathShowsIt) {
    const ppdev_case& c = GetParam();
    one_way direct, over_ppdev;
    for (one_way* way : {&direct, &over_ppdev}) {
        std::string error;
        ASSERT_TRUE(sim_device_init(way->device, 65536, error)) << error;
        write_text(way->device + "/faults", std::string("transcript\n") + c.faults);
        write_file(way->dir / "game.sra", pattern_bytes(32768, 5));
        write_file(way->dir / "game.z64", native_rom(65536));
        write_file(way->dir / "fix.ips", ips_builder().literal(0x40, {1, 2, 3}).build());
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a == "FILE"
                               ? way->dir / (c.args[0] == "-loadrom" ? "game.z64" : "game.sra")
                           : a == "PATCH" ? way->dir / "fix.ips"
                                          : a);
        way->run =
            way == &direct
                ? run_program(CD64_LPT_BINARY, args, {{"CD64_IO", "sim:" + way->device}})
                : run_program(CD64_LPT_OVER_FAKE_PPDEV, args,
                              {{"CD64_IO", "ppdev"}, {"CD64_FAKE_PPDEV_DEVICE", way->device}});
    }
    EXPECT_EQ(direct.run.status, c.status) << direct.run.out << direct.run.err;
    EXPECT_EQ(over_ppdev.run.status, c.status) << over_ppdev.run.out << over_ppdev.run.err;
    EXPECT_GT(read_text(direct.device + "/wire.log").size(), 40u) << "a conversation took place";
    // The output names the file where the run names it (a dump's check), each
    // in its own folder.
    auto with_folder_as_dir = [](const one_way& way) {
        std::string out = way.run.out;
        const std::string& folder = way.dir.path();
        for (size_t at; (at = out.find(folder)) != std::string::npos;)
            out.replace(at, folder.size(), "DIR");
        return out;
    };
    EXPECT_EQ(with_folder_as_dir(over_ppdev), with_folder_as_dir(direct));
    EXPECT_EQ(over_ppdev.run.err, direct.run.err);
    EXPECT_EQ(read_text(over_ppdev.device + "/wire.log"), read_text(direct.device + "/wire.log"));
    EXPECT_EQ(read_text(over_ppdev.device + "/device.log"),
              read_text(direct.device + "/device.log"));
    for (const char* memory : {"sram.bin", "rom.bin", "mempak2.bin"})
        EXPECT_EQ(file_exists(over_ppdev.device + "/" + memory),
                  file_exists(direct.device + "/" + memory));
    EXPECT_EQ(read_file(over_ppdev.dir / "game.sra"), read_file(direct.dir / "game.sra"));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PpdevEndToEnd,
    ::testing::Values(
        ppdev_case{.name = "save_sram", .args = {"-savesram", "FILE"}, .faults = "", .status = 0},
        ppdev_case{.name = "save_sram_slowly_with_rejections",
                   .args = {"-s", "-savesram", "FILE"},
                   .faults = "slow-reject byte 3 2\nslow-reject length 1\n",
                   .status = 0},
        ppdev_case{.name = "restore_a_mempak",
                   .args = {"-loadmem2", "FILE"},
                   .faults = "busy 3\n",
                   .status = 0},
        ppdev_case{
            .name = "dump_the_cartridge", .args = {"-dumpcart", "FILE"}, .faults = "", .status = 0},
        ppdev_case{.name = "load_a_patched_rom",
                   .args = {"-loadrom", "FILE", "PATCH"},
                   .faults = "",
                   .status = 0},
        ppdev_case{
            .name = "a_refusal", .args = {"-saveeep", "FILE"}, .faults = "refuse\n", .status = 1},
        ppdev_case{.name = "a_time_out",
                   .args = {"-savesram", "FILE"},
                   .faults = "stop-after 30\n",
                   .status = 1},
        ppdev_case{.name = "a_handshake_started_over",
                   .args = {"-runcart"},
                   .faults = "handshake-answers 00 13 57\n",
                   .status = 0}),
    [](const auto& info) { return info.param.name; });

struct road_case {
    const char* name;
    const char* faults;
    int signal_number; // sent once the transfer is under way; 0 for none
    int status;
};

void PrintTo(const road_case& c, std::ostream* os) {
    *os << c.name;
}

class PpdevRelease : public ::testing::TestWithParam<road_case> {};

// However the run ends, the port is handed back to the kernel and closed.
TEST_P(PpdevRelease, ThePortIsReleasedAndClosedOnEveryRoad) {
    const road_case& c = GetParam();
    scratch_dir dir;
    std::string device = dir / "device", report = dir / "released", error;
    ASSERT_TRUE(sim_device_init(device, 65536, error)) << error;
    write_text(device + "/faults", std::string("transcript\n") + c.faults);
    background_program run(CD64_LPT_OVER_FAKE_PPDEV, {"-dumpcart", dir / "cart.z64"},
                           {{"CD64_IO", "ppdev"},
                            {"CD64_FAKE_PPDEV_DEVICE", device},
                            {"CD64_FAKE_PPDEV_REPORT", report}});
    if (c.signal_number) {
        // The dump is under way once the device has written cycles past the header.
        for (int i = 0; i < 2000 && (!file_exists(device + "/wire.log") ||
                                     read_text(device + "/wire.log").size() < 200);
             ++i)
            usleep(1000);
        run.signal(c.signal_number);
    }
    program_result r = run.wait();
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(read_text(report), "PPRELEASE\nclose\n");
}

INSTANTIATE_TEST_SUITE_P(
    Roads, PpdevRelease,
    ::testing::Values(
        road_case{.name = "success", .faults = "", .signal_number = 0, .status = 0},
        road_case{.name = "refusal", .faults = "refuse\n", .signal_number = 0, .status = 1},
        road_case{.name = "time_out", .faults = "stop-after 12\n", .signal_number = 0, .status = 1},
        road_case{.name = "interrupted",
                  .faults = "busy 5000\n",
                  .signal_number = SIGINT,
                  .status = 128 + SIGINT},
        road_case{.name = "terminated",
                  .faults = "busy 5000\n",
                  .signal_number = SIGTERM,
                  .status = 128 + SIGTERM}),
    [](const auto& info) { return info.param.name; });

} // namespace
