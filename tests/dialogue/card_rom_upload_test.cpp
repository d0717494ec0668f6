// SPDX-License-Identifier: GPL-3.0-or-later
// -loadrom end to end: the ROM, every byte through the patches, sent to the
// simulated CD64 over the card, then the device's answers judged.

#include <gtest/gtest.h>

#include "patch_builders.h"
#include "program_session.h"
#include "reference_patcher.h"

namespace {

// What the PC says after the handshake, and the device's four answers.
chat rom_chat(uint8_t start, const bytes& sent, uint32_t device_sum, uint8_t status_1,
              uint8_t status_2) {
    // The PC's sum comes from the bytes sent, while the device's sum is passed in, so a caller can
    // script a mismatch. Each sum travels as two bytes, high byte first: 0x800 goes out as 08,
    // then 00.
    uint32_t sum = transfer_sum(sent);
    chat c;
    // The order of these calls is the order expected on the wire. The start byte must come back
    // unchanged, and in the last four exchanges the device's answer carries its sum and its two
    // status bytes. The PC sends 0x00 just to collect the status.
    c.handshake()
        .x(start, start)
        .sent_word(0xB4000000)
        .sent_word(static_cast<uint32_t>(sent.size()))
        .echoed_bytes(sent)
        .x(sum >> 8, device_sum >> 8)
        .x(sum & 0xFF, device_sum & 0xFF)
        .x(0x00, status_1)
        .x(0x00, status_2);
    return c;
}

// Progress text follows straight after this line, so an empty ROM goes from here to "Done!" with
// no percentage between.
const std::string sending = "Sending ROM to CD64:\n";

// Both modes must send the same bytes apart from the start byte, 'T' for a transfer and 'X' for a
// start. The device's log then shows whether the ROM was started.
TEST(CardRomUpload, StartsTheRomOrOnlyTransfersIt) {
    for (bool transfer_only : {false, true}) {
        program_session sim;
        bytes rom = native_rom(4096);
        write_file(sim.file("game.z64"), rom);
        std::vector<std::string> args{"-loadrom", sim.file("game.z64")};
        // The switch goes in front of -loadrom here and after it in the 8 MiB test, so both
        // positions are exercised.
        if (transfer_only)
            args.insert(args.begin(), "-t");
        program_result r = sim.run(args);

        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // One progress step covers 16384 bytes, so a 4096-byte ROM prints "00%" and nothing
        // further.
        EXPECT_EQ(r.out, banner + waiting + sending + "00%\rDone!\n");
        EXPECT_EQ(read_file(sim.device_file("rom.bin")), rom);
        uint8_t start = transfer_only ? 'T' : 'X';
        EXPECT_TRUE(
            same_wire(sim.wire(), rom_chat(start, rom, transfer_sum(rom), 'O', 'K').wire()));
        bool started =
            read_text(sim.device_file("device.log")).find("ROM started") != std::string::npos;
        EXPECT_EQ(started, !transfer_only);
    }
}

// With length 0 the wire still carries 15 exchanges: handshake 2, start byte 1, address 4, length
// 4, checksum 2, status 2. A file without an N64 header draws a warning but is sent all the same,
// and the run ends with status 0.
TEST(CardRomUpload, AnEmptyRomSendsOnlyTheHeaderAndTheChecksum) {
    program_session sim;
    write_file(sim.file("empty.z64"), {});
    program_result r = sim.run({"-loadrom", sim.file("empty.z64")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              banner + not_an_image_warning(sim.file("empty.z64")) + waiting + sending + "Done!\n");
    EXPECT_TRUE(same_wire(sim.wire(), rom_chat('X', {}, 0, 'O', 'K').wire()));
}

TEST(CardRomUpload, TheChecksumCoversThePatchedBytes) {
    program_session sim;
    bytes rom = native_rom(8192);
    // The two patches overlap on purpose. The IPS writes 1, 2, 3, 4 from 0x100 and the APS then
    // writes 9, 9 from 0x102, leaving 1, 2, 9, 9. Applying them in the other order would leave 1,
    // 2, 3, 4 and fail the comparison.
    bytes ips = ips_builder().literal(0x100, {1, 2, 3, 4}).run(0x800, 300, 0xEE).build();
    bytes aps = aps_builder::for_rom(rom).literal(0x102, {9, 9}).build();
    write_file(sim.file("game.z64"), rom);
    write_file(sim.file("fix.ips"), ips);
    write_file(sim.file("fix.aps"), aps);
    program_result r =
        sim.run({"-loadrom", sim.file("game.z64"), sim.file("fix.ips"), sim.file("fix.aps")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    bytes patched = rom;
    // The reference patcher changes its first argument in place, so these calls must follow the
    // order of the command line. They are ASSERTs because the expectations below mean nothing
    // unless both patches were applied.
    ASSERT_EQ(reference_apply(patched, ips), reference_outcome::applied);
    ASSERT_EQ(reference_apply(patched, aps), reference_outcome::applied);
    // If both sums were equal, a program that summed the unpatched file would pass unnoticed.
    ASSERT_NE(transfer_sum(patched), transfer_sum(rom));
    EXPECT_EQ(read_file(sim.device_file("rom.bin")), patched);
    EXPECT_TRUE(
        same_wire(sim.wire(), rom_chat('X', patched, transfer_sum(patched), 'O', 'K').wire()));
}

struct verdict_case {
    const char* name;
    const char* faults;
    int status;
};

// GoogleTest finds this overload by argument lookup and uses it to show the parameter; without it
// the struct would be printed as raw bytes.
void PrintTo(const verdict_case& c, std::ostream* os) {
    *os << c.name;
}

class CardRomVerdict : public ::testing::TestWithParam<verdict_case> {};

// The upload passes if the sums agree, if the first status byte is 'O' (4F), or if the second is
// 'K' (4B). Each passing case offers one sign alone. The failing case sends both letters in
// swapped places, which proves that position counts.
TEST_P(CardRomVerdict, AnyOneOfTheThreeSignsIsSuccess) {
    const verdict_case& c = GetParam();
    program_session sim;
    bytes rom(64, 0x20); // sums to 0x800
    write_file(sim.file("game.z64"), rom);
    sim.faults(c.faults);
    program_result r = sim.run({"-loadrom", sim.file("game.z64")});
    EXPECT_EQ(r.status, c.status);
    // The failure message prints the PC's sum first and the device's second, in hex without
    // padding: 64 bytes of 0x20 give 800, and the added 1 makes the device's 801.
    EXPECT_EQ(r.out,
              banner + not_an_image_warning(sim.file("game.z64")) + waiting + sending + "00%\r" +
                  (c.status == 0
                       ? "Done!\n"
                       : "Checksum error! N64 expected 800, it got 801\n" + rom_checksum_advice));
}

INSTANTIATE_TEST_SUITE_P(
    Rule, CardRomVerdict,
    ::testing::Values(verdict_case{.name = "checksums_agree",
                                   .faults = "rom-status1 00\nrom-status2 00\n",
                                   .status = 0},
                      verdict_case{.name = "first_status_O",
                                   .faults = "rom-checksum-add 1\nrom-status1 4F\nrom-status2 00\n",
                                   .status = 0},
                      verdict_case{.name = "second_status_K",
                                   .faults = "rom-checksum-add 1\nrom-status1 00\nrom-status2 4B\n",
                                   .status = 0},
                      verdict_case{.name = "none",
                                   .faults = "rom-checksum-add 1\nrom-status1 4B\nrom-status2 4F\n",
                                   .status = 1}),
    [](const auto& info) { return info.param.name; });

TEST(CardRomProgress, An8MiBRomShows512Lines) {
    program_session sim;
    write_text(sim.device_file("faults"), ""); // no transcript of 8 MiB
    const int32_t length = 8 * 1024 * 1024;
    write_file(sim.file("big.z64"), native_rom(length));
    program_result r = sim.run({"-loadrom", "-t", sim.file("big.z64")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    std::string progress;
    int lines = 0;
    int32_t last = -1;
    // One line is due per 16384-byte block, printed before the block is counted: 8388608 / 16384 =
    // 512 lines, the last at offset 511 * 16384 = 8372224.
    for (int32_t offset = 0; offset < length; offset += 16384, ++lines) {
        char line[8];
        // The cast cuts the fraction off, so offsets 0 to 5 * 16384 all show "00%" and the last,
        // at 99.8, shows "99%". 100 is not reached, so each line takes four characters and its
        // terminator, within the buffer's eight.
        std::snprintf(line, sizeof line, "%02d%%\r",
                      static_cast<int>(static_cast<double>(offset) / length * 100));
        progress += line;
        last = offset;
    }
    EXPECT_EQ(lines, 512);
    EXPECT_EQ(last, 8372224);
    EXPECT_EQ(r.out, banner + waiting + sending + progress + "Done!\n");
    EXPECT_EQ(r.out.substr(r.out.size() - 10), "99%\rDone!\n");
}

// The field answered counts the exchanges the device completes before it falls silent, the
// handshake's two included.
struct rom_stop_case {
    const char* name;
    int answered;
};

void PrintTo(const rom_stop_case& c, std::ostream* os) {
    *os << c.name;
}

class CardRomTimeOut : public ::testing::TestWithParam<rom_stop_case> {};

// A 16-byte ROM makes a full upload 31 exchanges long, so each case stops inside a different step.
// With 20 answered, 11 went to the steps before the ROM and 9 ROM bytes got through; with 30, the
// second status byte is missing.
TEST_P(CardRomTimeOut, EndsWithTheMessageAndStatusOne) {
    program_session sim;
    write_file(sim.file("game.z64"), native_rom(16));
    sim.faults("stop-after " + std::to_string(GetParam().answered) + "\n");
    program_result r = sim.run({"-loadrom", sim.file("game.z64")});
    EXPECT_EQ(r.status, 1);
    // Just the end of the output is compared, because what precedes it depends on how far the
    // upload came.
    EXPECT_TRUE(r.out.ends_with("Error! Timed out!\n" + silent_advice)) << r.out;
    EXPECT_EQ(sim.wire().size(), static_cast<size_t>(GetParam().answered));
}

// Handshake 2, start byte 1, address 4, length 4, ROM 16, checksum 2, status 2.
INSTANTIATE_TEST_SUITE_P(EveryStep, CardRomTimeOut,
                         ::testing::Values(rom_stop_case{.name = "start_byte", .answered = 2},
                                           rom_stop_case{.name = "address", .answered = 4},
                                           rom_stop_case{.name = "length", .answered = 9},
                                           rom_stop_case{.name = "rom_bytes", .answered = 20},
                                           rom_stop_case{.name = "checksum", .answered = 28},
                                           rom_stop_case{.name = "status", .answered = 30}),
                         [](const auto& info) { return info.param.name; });

} // namespace
