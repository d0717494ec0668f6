// SPDX-License-Identifier: GPL-3.0-or-later
// The faults of what the device reads, end to end: each build's cd64
// against the simulated CD64, its files compared byte by byte with the
// device's memories. A flaky contact and a failing battery read wrong
// bytes, elsewhere each time, with a checksum that matches them (only
// reading again shows them); a dead battery reads blank.

#include "cd64_build.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

class ReadFaults : public ::testing::TestWithParam<cd64_build> {
  protected:
    void SetUp() override {
        ASSERT_EQ(run_program(cd64_sim_path(), {"init", device_, "--cart-bytes", "8192"}).status,
                  0);
        write_file(device_ + "/sram.bin", pattern_bytes(32768, 9));
    }
    void faults(const std::string& lines) const { write_text(device_ + "/faults", lines); }
    // Runs command into a new file; its bytes.
    bytes read_with(const std::string& command) {
        std::string file = dir_ / ("read" + std::to_string(++runs_));
        program_result r =
            run_program(GetParam().executable, {command, file}, {{"CD64_IO", "sim:" + device_}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Done!"), std::string::npos) << r.out;
        return file_exists(file) ? read_file(file) : bytes{};
    }
    std::string log() const { return read_text(device_ + "/device.log"); }

    scratch_dir dir_;
    std::string device_ = dir_ / "cd64";
    int runs_ = 0;
};

// Bytes that differ, each by exactly one bit; -1 when the sizes differ or a
// byte differs by more.
int bytes_one_bit_off(const bytes& read, const bytes& right) {
    if (read.size() != right.size())
        return -1;
    int off = 0;
    for (size_t at = 0; at < read.size(); ++at) {
        uint8_t flipped = read[at] ^ right[at];
        if (flipped == 0)
            continue;
        if ((flipped & (flipped - 1)) != 0)
            return -1;
        ++off;
    }
    return off;
}

TEST_P(ReadFaults, AFlakyContactReadsOtherBytesWrongOnEveryDump) {
    faults("flaky-dump 3\n");
    bytes cartridge = read_file(device_ + "/cartridge.bin");
    bytes first = read_with("-dumpcart"), second = read_with("-dumpcart");
    EXPECT_EQ(bytes_one_bit_off(first, cartridge), 3);
    EXPECT_EQ(bytes_one_bit_off(second, cartridge), 3);
    EXPECT_NE(first, second);
    EXPECT_NE(log().find("flaky-dump: cartridge.bin read 3 bytes wrong (read 2), at 0x"),
              std::string::npos)
        << log();
    EXPECT_EQ(read_file(device_ + "/cartridge.bin"), cartridge);
}

TEST_P(ReadFaults, AFlakyContactForTwoDumpsReadsRightOnTheThird) {
    faults("flaky-dump 1 2\n");
    bytes cartridge = read_file(device_ + "/cartridge.bin");
    bytes first = read_with("-dumpcart"), second = read_with("-dumpcart");
    bytes third = read_with("-dumpcart");
    EXPECT_EQ(bytes_one_bit_off(first, cartridge), 1);
    EXPECT_EQ(bytes_one_bit_off(second, cartridge), 1);
    EXPECT_EQ(third, cartridge);
    EXPECT_NE(log().find("flaky-dump: cartridge.bin reads right (the first 2 reads were wrong)"),
              std::string::npos)
        << log();
    // A device made again counts afresh.
    ASSERT_EQ(run_program(cd64_sim_path(), {"init", device_, "--cart-bytes", "8192"}).status, 0);
    faults("flaky-dump 1 2\n");
    EXPECT_EQ(bytes_one_bit_off(read_with("-dumpcart"), read_file(device_ + "/cartridge.bin")), 1);
}

TEST_P(ReadFaults, AFailingBatteryReadsTheSaveDifferentlyEachTime) {
    faults("unstable-save 2\n");
    bytes sram = read_file(device_ + "/sram.bin");
    bytes first = read_with("-savesram"), second = read_with("-savesram");
    EXPECT_EQ(bytes_one_bit_off(first, sram), 2);
    EXPECT_EQ(bytes_one_bit_off(second, sram), 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(read_file(device_ + "/sram.bin"), sram);
    // The cartridge reads right: the fault is the save's.
    EXPECT_EQ(read_with("-dumpcart"), read_file(device_ + "/cartridge.bin"));
}

TEST_P(ReadFaults, ADeadBatteryReadsBlank) {
    for (uint8_t blank : {uint8_t{0x00}, uint8_t{0xFF}}) {
        SCOPED_TRACE(static_cast<int>(blank));
        faults(blank ? "blank-save FF\n" : "blank-save 00\n");
        bytes sram = read_file(device_ + "/sram.bin");
        EXPECT_EQ(read_with("-savesram"), bytes(32768, blank));
        EXPECT_EQ(read_with("-saveeep"), bytes(2048, blank));
        EXPECT_EQ(read_file(device_ + "/sram.bin"), sram);
        EXPECT_NE(log().find(std::string("blank-save: sram.bin reads as 32768 bytes of ") +
                             (blank ? "0xFF" : "0x00")),
                  std::string::npos)
            << log();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, ReadFaults, ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
