// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-lpt's -loadrom end to end: the ROM, every byte through the patches,
// strobed out to the simulated CD64 on a parallel port, then the device's
// status bytes judged. The PC sends its checksum and never reads one.

#include <gtest/gtest.h>

#include "patch_builders.h"
#include "program_session.h"
#include "reference_patcher.h"

namespace {

// These constants draw only on lpt_build(). The waiting text is defined in another translation
// unit, so it is read inside the test bodies: a namespace-scope constant built from it here could
// be initialised before it.
const std::string lpt_banner = lpt_build().banner;
const std::string sending = "Sending ROM to CD64:\n";

// What the PC does after the handshake, and the device's three bytes.
lpt_chat lpt_rom_chat(uint8_t start, const bytes& sent, uint8_t lead, uint8_t status_1,
                      uint8_t status_2) {
    // Only the low 16 bits of the sum travel, high byte first: a sum of 0x00012345 goes out as
    // 0x23, then 0x45.
    uint32_t sum = transfer_sum(sent);
    lpt_chat c;
    // The conversation is 19 cycles plus one for each ROM byte: 5 for set-up and handshake, 1
    // start byte, 8 for the two words, 2 for the checksum, 1 lead and 2 status bytes. A ROM of
    // 4096 bytes has the size word 00 00 10 00.
    c.setup_and_handshake()
        .sent(start)
        .sent_word(0xB4000000)
        .sent_word(static_cast<uint32_t>(sent.size()))
        .sent_bytes(sent)
        .sent(static_cast<uint8_t>(sum >> 8))
        .sent(static_cast<uint8_t>(sum))
        .received(lead)
        .exchanged(status_1, 0x00)
        .exchanged(status_2, 0x00);
    return c;
}

TEST(LptRomUpload, StartsTheRomOrOnlyTransfersIt) {
    for (bool transfer_only : {false, true}) {
        program_session sim(lpt_build());
        sim.faults("rom-lead C3\n"); // the byte ahead of the status bytes is not looked at
        bytes rom = native_rom(4096);
        write_file(sim.file("game.z64"), rom);
        std::vector<std::string> args{"-loadrom", sim.file("game.z64")};
        // The option goes in front, giving -t -loadrom and the file, and the start byte expected
        // on the wire turns from 'X' to 'T'.
        if (transfer_only)
            args.insert(args.begin(), "-t");
        program_result r = sim.run(args);

        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, lpt_banner + waiting + sending + "00%\rDone!\n");
        EXPECT_EQ(read_file(sim.device_file("rom.bin")), rom);
        uint8_t start = transfer_only ? 'T' : 'X';
        EXPECT_TRUE(same_cycles(sim.cycles(), lpt_rom_chat(start, rom, 0xC3, 'O', 'K').wire()));
        // Apart from the start byte both conversations are equal, so the device's log is what
        // tells a started ROM from one merely transferred.
        bool started =
            read_text(sim.device_file("device.log")).find("ROM started") != std::string::npos;
        EXPECT_EQ(started, !transfer_only);
    }
}

// With a size word of 0 the conversation is its bare 19 cycles and no 00% progress appears. The
// warning about the file comes before the program waits for the device.
TEST(LptRomUpload, AnEmptyRomSendsTheHeaderAndChecksumThenReadsThreeBytes) {
    program_session sim(lpt_build());
    write_file(sim.file("empty.z64"), {});
    program_result r = sim.run({"-loadrom", sim.file("empty.z64")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, lpt_banner + not_an_image_warning(sim.file("empty.z64")) + waiting + sending +
                         "Done!\n");
    EXPECT_TRUE(same_cycles(sim.cycles(), lpt_rom_chat('X', {}, 0x00, 'O', 'K').wire()));
}

TEST(LptRomUpload, FourPatchesApplyInOrderAndTheChecksumCoversThem) {
    program_session sim(lpt_build());
    bytes rom = native_rom(8192);
    // The patches overlap so that a wrong order shows: applied in turn they leave 1, 8, 9, 9 at
    // 0x100, and the 7 at 0x900 lands inside the run of 0xEE that covers 0x800 to 0x92B. Both APS
    // patches are built for the unpatched ROM.
    const std::vector<bytes> patches = {
        ips_builder().literal(0x100, {1, 2, 3, 4}).run(0x800, 300, 0xEE).build(),
        aps_builder::for_rom(rom).literal(0x102, {9, 9}).build(),
        ips_builder().literal(0x900, {7}).build(),
        aps_builder::for_rom(rom).run(0x1000, 16, 0x55).literal(0x101, {8}).build(),
    };
    write_file(sim.file("game.z64"), rom);
    std::vector<std::string> args = {"-loadrom", sim.file("game.z64")};
    bytes patched = rom;
    for (size_t i = 0; i < patches.size(); ++i) {
        // Even places get .ips and odd ones .aps, so the list above has to keep alternating in
        // that order.
        std::string name = sim.file("fix" + std::to_string(i) + (i % 2 ? ".aps" : ".ips"));
        write_file(name, patches[i]);
        args.push_back(name);
        ASSERT_EQ(reference_apply(patched, patches[i]), reference_outcome::applied);
    }
    program_result r = sim.run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Were the two sums equal, the wire could not show whether the checksum was taken before or
    // after patching.
    ASSERT_NE(transfer_sum(patched), transfer_sum(rom));
    EXPECT_EQ(read_file(sim.device_file("rom.bin")), patched);
    EXPECT_TRUE(same_cycles(sim.cycles(), lpt_rom_chat('X', patched, 0x00, 'O', 'K').wire()));
}

// The faults text makes the device send the two status bytes given beside it, and status is the
// program's exit status expected for that pair. The faults and the bytes must agree, since the
// bytes go into the expected wire.
struct status_case {
    const char* name;
    const char* faults;
    uint8_t status_1, status_2;
    int status;
};

void PrintTo(const status_case& c, std::ostream* os) {
    *os << c.name;
}

class LptRomVerdict : public ::testing::TestWithParam<status_case> {};

TEST_P(LptRomVerdict, RestsOnTheStatusBytesAlone) {
    const status_case& c = GetParam();
    program_session sim(lpt_build());
    bytes rom(64, 0x20);
    write_file(sim.file("game.z64"), rom);
    sim.faults(c.faults);
    program_result r = sim.run({"-loadrom", sim.file("game.z64")});
    EXPECT_EQ(r.status, c.status);
    // The progress is printed before the verdict, so it stands in both outcomes; only the ending
    // differs.
    EXPECT_EQ(
        r.out,
        lpt_banner + not_an_image_warning(sim.file("game.z64")) + waiting + sending + "00%\r" +
            (c.status == 0 ? "Done!\n" : "There was an error sending file!\n" + rom_not_ok_advice));
    EXPECT_TRUE(
        same_cycles(sim.cycles(), lpt_rom_chat('X', rom, 0x00, c.status_1, c.status_2).wire()));
}

INSTANTIATE_TEST_SUITE_P(
    Rule, LptRomVerdict,
    ::testing::Values(
        status_case{.name = "O_and_K", .faults = "", .status_1 = 'O', .status_2 = 'K', .status = 0},
        status_case{.name = "O_and_anything",
                    .faults = "rom-status2 00\n",
                    .status_1 = 'O',
                    .status_2 = 0x00,
                    .status = 0},
        status_case{.name = "anything_and_K",
                    .faults = "rom-status1 4B\n",
                    .status_1 = 'K',
                    .status_2 = 'K',
                    .status = 0},
        status_case{.name = "K_and_O",
                    .faults = "rom-status1 4B\nrom-status2 4F\n",
                    .status_1 = 'K',
                    .status_2 = 'O',
                    .status = 1},
        // The device finds the PC's checksum wrong and says so in both bytes.
        status_case{.name = "device_checksum_mismatch",
                    .faults = "rom-checksum-add 1\n",
                    .status_1 = 0x00,
                    .status_2 = 0x00,
                    .status = 1}),
    [](const auto& info) { return info.param.name; });

} // namespace
