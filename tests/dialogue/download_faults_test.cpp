// SPDX-License-Identifier: GPL-3.0-or-later
// What every build does with a download's checksum that does not match and
// with a long dump's progress, end to end against the simulated CD64.

#include <gtest/gtest.h>

#include "expected_notices.h"
#include "program_session.h"
#include "save_checks.h"

namespace {

// Stands between the wait for the device and the verdict; unlike a cartridge dump, a save prints
// no percentages after it.
const std::string receiving = "Receiving file from CD64 ...\n";

// The fault alters the sum the device reports, not the data, so the bytes received are still
// correct and can be compared.
struct checksum_case {
    const char* name;
    const char* fault;
    const char* message;
};

void PrintTo(const checksum_case& c, std::ostream* os) {
    *os << c.name;
}

class DownloadChecksum : public ::testing::TestWithParam<std::tuple<cd64_build, checksum_case>> {};

// The message gives the device's sum as expected and the PC's own as what it was. With 1 added to
// 0x100 it reads "Expected 101, was 100". The target must not appear under its own name, since its
// contents failed the check.
TEST_P(DownloadChecksum, MismatchNamesTheDevicesSumFirst) {
    const auto& [build, c] = GetParam();
    program_session sim(build);
    write_file(sim.device_file("eeprom.bin"), bytes(16, 0x10)); // sums to 0x100
    sim.faults(c.fault);
    program_result r = sim.run({"-saveeep", sim.file("new.eep")});
    EXPECT_EQ(r.status, 1);
    // A file that was not there is not made; the bytes received are kept apart.
    std::string kept = unverified_copy_of(sim.file("new.eep"));
    EXPECT_EQ(r.out, build.banner + waiting + receiving + c.message +
                         kept_unverified(sim.file("new.eep"), kept));
    EXPECT_EQ(read_file(kept), bytes(16, 0x10));
    EXPECT_FALSE(file_exists(sim.file("new.eep")));
}

// The second case adds 0x1000 to 0x100 and gets 0x1100, so the high byte is 0x11 and needs both
// hex digits in the message.
INSTANTIATE_TEST_SUITE_P(
    EveryBuild, DownloadChecksum,
    ::testing::Combine(
        ::testing::ValuesIn(all_builds()),
        ::testing::Values(checksum_case{.name = "off_by_one",
                                        .fault = "download-checksum-add 1\n",
                                        .message = "Checksum error! Expected 101, was 100\n"},
                          checksum_case{.name = "high_byte_above_0F",
                                        .fault = "download-checksum-add 0x1000\n",
                                        .message = "Checksum error! Expected 1100, was 100\n"})),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, and each must be
        // unique, hence build and case joined by an underscore.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class DumpProgress : public ::testing::TestWithParam<cd64_build> {};

// Steps fall at offsets 0, 16384, 32768 and 49152, giving 0, 25, 50 and 75 percent. 100 is not
// printed; "Done!" takes its place, and the advice to verify the dump follows.
TEST_P(DumpProgress, ADumpOf65536BytesShowsFourSteps) {
    program_session sim(GetParam());
    bytes cart = pattern_bytes(65536, 7);
    write_file(sim.device_file("cartridge.bin"), cart);
    program_result r = sim.run({"-dumpcart", sim.file("cart.z64")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, GetParam().banner + waiting +
                         "Dumping cart from CD64:\n00%\r25%\r50%\r75%\rDone!\n" +
                         dump_check(sim.file("cart.z64")));
    EXPECT_EQ(read_file(sim.file("cart.z64")), cart);
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, DumpProgress, ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
