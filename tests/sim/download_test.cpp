// SPDX-License-Identifier: GPL-3.0-or-later
// Saves and the cartridge dump: the device sends the length, the bytes and
// its checksum; in slow mode the PC echoes each value and the device
// confirms it or sends it again.

#include "device_session.h"
#include "job/job_state.h"
#include "transfer_sum.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

struct received {
    uint32_t length = 0;
    bytes data;
    uint16_t checksum = 0;
};

// Plays the PC for a download in normal mode: the length word, that many bytes, then the checksum
// in two bytes, high byte first. Nothing is echoed; the PC sends zeros while it takes the values.
// With checksum bytes 0x01 and 0x2C the result is 0x012C.
received receive_normal(card_pc& pc) {
    received got;
    got.length = pc.receive_word();
    // The bound of 16 MiB ends the loop even when the length received is wildly wrong, so the test
    // fails on its comparisons instead of filling memory.
    for (uint32_t i = 0; i < got.length && i < (1u << 24); ++i)
        got.data.push_back(pc.exchange(0));
    got.checksum = static_cast<uint16_t>(pc.exchange(0) << 8);
    got.checksum |= pc.exchange(0);
    return got;
}

// An empty mempak means that pc.command is given no mempak number, which is not the same as
// MEMPAK_NUMBER_NONE, a value that is passed. The file is a name in the session's folder, and
// action is how the device's log line begins.
struct download_case {
    const char* name;
    uint8_t code;
    std::optional<uint8_t> mempak;
    const char* file;
    const char* action;
};

// GoogleTest finds this by its name and prints the case's name in messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const download_case& c, std::ostream* os) {
    *os << c.name;
}

class NormalDownload : public ::testing::TestWithParam<download_case> {};

TEST_P(NormalDownload, SendsTheMemoryFileAsItIs) {
    const download_case& c = GetParam();
    device_session session;
    bytes content = read_file(session.path(c.file));
    // The cartridge keeps the image made at init. The other memories are filled with a pattern
    // made from the command code, at the size the file already had, and this must be done before
    // the command is sent.
    if (c.code != CMD_DUMP_CART) {
        content = pattern_bytes(content.size(), c.code);
        write_file(session.path(c.file), content);
    }
    card_pc& pc = session.pc();
    ASSERT_TRUE(pc.handshake_once());
    // The second argument chooses the mode: 0 here for normal, 1 in SlowDownload. The answer 0x01
    // must come first, since receive_normal takes the next word as the length.
    ASSERT_EQ(pc.command(c.code, 0, c.mempak), 0x01);
    received got = receive_normal(pc);
    EXPECT_EQ(got.length, content.size());
    EXPECT_EQ(got.data, content);
    EXPECT_EQ(got.checksum, transfer_sum(content));
    // Another handshake succeeds only if the device has finished the download and sends nothing
    // more.
    EXPECT_TRUE(pc.handshake_once());
    session.close();
    char expected[128];
    std::snprintf(expected, sizeof expected, "%s: %zu bytes sent from %s, checksum 0x%03X",
                  c.action, content.size(), c.file, transfer_sum(content));
    // The whole log is compared, so one download must leave exactly one line.
    EXPECT_EQ(session.log(), std::vector<std::string>{expected});
    EXPECT_TRUE(session.violations().empty());
}

// The mempak number counts from zero, so 0x01 reads mempak2.bin, while MEMPAK_NUMBER_NONE falls
// back to mempak1.bin. The names become part of the test names, where GoogleTest takes letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, NormalDownload,
                         ::testing::Values(download_case{.name = "cartridge",
                                                         .code = CMD_DUMP_CART,
                                                         .mempak = {},
                                                         .file = "cartridge.bin",
                                                         .action = "cartridge dump"},
                                           download_case{.name = "mempak_2",
                                                         .code = CMD_SAVE_MEMPAK,
                                                         .mempak = 0x01,
                                                         .file = "mempak2.bin",
                                                         .action = "mempak 2 save"},
                                           download_case{.name = "mempak_unnamed",
                                                         .code = CMD_SAVE_MEMPAK,
                                                         .mempak = MEMPAK_NUMBER_NONE,
                                                         .file = "mempak1.bin",
                                                         .action = "mempak 1 save"},
                                           download_case{.name = "eeprom",
                                                         .code = CMD_SAVE_EEPROM,
                                                         .mempak = {},
                                                         .file = "eeprom.bin",
                                                         .action = "EEPROM save"},
                                           download_case{.name = "sram",
                                                         .code = CMD_SAVE_SRAM,
                                                         .mempak = {},
                                                         .file = "sram.bin",
                                                         .action = "SRAM save"},
                                           download_case{.name = "flash",
                                                         .code = CMD_SAVE_FLASH,
                                                         .mempak = {},
                                                         .file = "flash.bin",
                                                         .action = "flash save"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fault changes the checksum sent and leaves the data alone. The addition wraps at sixteen
// bits: with 0xFFFF added, a sum of 0x0123 is sent as 0x0122, and with 0x1000 added as 0x1123.
TEST(DownloadChecksumFault, AddsToTheSixteenBitValueSent) {
    for (unsigned added : {0x1000u, 0x0001u, 0xFFFFu}) {
        SCOPED_TRACE(added);
        // A new session for each value, because the faults file is written in the constructor,
        // before the device is opened.
        device_session session("download-checksum-add " + std::to_string(added) + "\n");
        bytes content = pattern_bytes(2048, 5);
        write_file(session.path("eeprom.bin"), content);
        card_pc& pc = session.pc();
        ASSERT_TRUE(pc.handshake_once());
        ASSERT_EQ(pc.command(9, 0), 0x01);
        received got = receive_normal(pc);
        EXPECT_EQ(got.data, content);
        EXPECT_EQ(got.checksum, (transfer_sum(content) + added) & 0xFFFF);
    }
}

// Slow mode. Which value the PC echoes wrongly, once.
enum class bad_echo { none, length, byte_7, checksum_low };

// Counts how often the device did not confirm a value. byte_rejections is keyed by the byte's
// index and has no entry for a byte confirmed at once, so it can be compared whole with the map in
// slow_case.
struct slow_received {
    received got;
    unsigned length_rejections = 0;
    std::map<uint32_t, unsigned> byte_rejections;
    unsigned high_rejections = 0;
    unsigned low_rejections = 0;
};

// Echoes a value and returns the device's confirmation.
bool echo_and_confirm(card_pc& pc, uint8_t value, bool spoil) {
    // Spoiling flips one bit, so the echo is sure to differ: 0x05 goes back as 0x45. The exchange
    // after it fetches the device's verdict, where anything but zero confirms.
    pc.exchange(spoil ? value ^ 0x40 : value);
    return pc.exchange(2) != 0;
}

// Plays the PC in slow mode. A value is kept once the device confirms its echo; otherwise the
// device sends it again and the same step repeats. The chosen wrong echo is made once, as spoil is
// reset to none when it is used.
slow_received receive_slow(card_pc& pc, bad_echo spoil) {
    slow_received r;
    // Bounds the repeats of one value, so a device that never confirms cannot hang the test: the
    // 51st rejection ends the loop.
    const unsigned limit = 50;
    for (;;) {
        r.got.length = pc.receive_word();
        // For the 2048 bytes of the test, 0x800 is echoed as 0x900. The length itself is kept as
        // received, and the next round echoes it correctly.
        uint32_t echoed = r.got.length ^ (spoil == bad_echo::length ? 0x100u : 0u);
        spoil = spoil == bad_echo::length ? bad_echo::none : spoil;
        pc.send_word(echoed);
        // A confirmed length leaves before the counter is touched, so the counter holds rejections
        // alone.
        if (pc.exchange(2) || ++r.length_rejections > limit)
            break;
    }
    // The index moves on only when a byte is confirmed, so a byte sent again is counted under the
    // same index and stored once.
    for (uint32_t i = 0; i < r.got.length && i < (1u << 20);) {
        uint8_t byte = pc.exchange(0);
        // Decided before spoil is cleared, because the echo below still needs the answer.
        bool spoiled = spoil == bad_echo::byte_7 && i == 7;
        if (spoiled)
            spoil = bad_echo::none;
        if (echo_and_confirm(pc, byte, spoiled)) {
            r.got.data.push_back(byte);
            ++i;
        } else if (++r.byte_rejections[i] > limit) {
            break;
        }
    }
    // Both checksum bytes go through the same loop, high byte first, and the pointer to the
    // counter tells which of them is being received.
    for (unsigned* rejections : {&r.high_rejections, &r.low_rejections}) {
        for (;;) {
            uint8_t byte = pc.exchange(0);
            bool spoiled = spoil == bad_echo::checksum_low && rejections == &r.low_rejections;
            if (spoiled)
                spoil = bad_echo::none;
            // The byte is shifted in on confirmation and also when the limit is passed, so the
            // checksum is always built from two bytes: 0x01 gives 0x0001, then 0x2C gives 0x012C.
            if (echo_and_confirm(pc, byte, spoiled) || ++*rejections > limit) {
                r.got.checksum = static_cast<uint16_t>(r.got.checksum << 8 | byte);
                break;
            }
        }
    }
    return r;
}

// A rejection has two sources: faults is the script that makes the device refuse a good echo, and
// spoil makes the PC send a bad one. The counts are what both together must produce.
struct slow_case {
    const char* name;
    const char* faults;
    bad_echo spoil;
    unsigned length_rejections;
    std::map<uint32_t, unsigned> byte_rejections;
    unsigned high_rejections;
    unsigned low_rejections;
};

void PrintTo(const slow_case& c, std::ostream* os) {
    *os << c.name;
}

class SlowDownload : public ::testing::TestWithParam<slow_case> {};

// Whatever was rejected on the way, the data and checksum must arrive as if nothing had been, and
// the counts must match exactly.
TEST_P(SlowDownload, SendsEachValueAgainUntilItConfirmsIt) {
    const slow_case& c = GetParam();
    device_session session(c.faults);
    bytes content = pattern_bytes(2048, 9);
    write_file(session.path("eeprom.bin"), content);
    card_pc& pc = session.pc();
    ASSERT_TRUE(pc.handshake_once());
    ASSERT_EQ(pc.command(9, 1), 0x01);
    slow_received r = receive_slow(pc, c.spoil);
    EXPECT_EQ(r.got.length, content.size());
    EXPECT_EQ(r.got.data, content);
    EXPECT_EQ(r.got.checksum, transfer_sum(content));
    EXPECT_EQ(r.length_rejections, c.length_rejections);
    EXPECT_EQ(r.byte_rejections, c.byte_rejections);
    EXPECT_EQ(r.high_rejections, c.high_rejections);
    EXPECT_EQ(r.low_rejections, c.low_rejections);
    EXPECT_TRUE(pc.handshake_once());
    session.close();
    // The log gives one total for all kinds of values. In the case named bytes, one repeat of byte
    // 3 and two of byte 2047 make 3.
    unsigned again = c.length_rejections + c.high_rejections + c.low_rejections;
    for (const auto& [index, count] : c.byte_rejections)
        again += count;
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "EEPROM save: 2048 bytes sent from eeprom.bin, checksum 0x%03X, slow mode, %u "
                  "values sent again",
                  transfer_sum(content), again);
    EXPECT_EQ(session.log(), std::vector<std::string>{expected});
    EXPECT_TRUE(session.violations().empty());
}

// Byte 2047 is the last of the 2048, so the repeat is also tried at the end of the data. In the
// last case the wrong echo does not use up the scripted rejection: the low byte is refused once
// for each, which makes 2.
INSTANTIATE_TEST_SUITE_P(
    Rejections, SlowDownload,
    ::testing::Values(slow_case{.name = "no_rejection",
                                .faults = "",
                                .spoil = bad_echo::none,
                                .length_rejections = 0,
                                .byte_rejections = {},
                                .high_rejections = 0,
                                .low_rejections = 0},
                      slow_case{.name = "length",
                                .faults = "slow-reject length 2\n",
                                .spoil = bad_echo::none,
                                .length_rejections = 2,
                                .byte_rejections = {},
                                .high_rejections = 0,
                                .low_rejections = 0},
                      slow_case{.name = "bytes",
                                .faults = "slow-reject byte 3 1\nslow-reject byte 2047 2\n",
                                .spoil = bad_echo::none,
                                .length_rejections = 0,
                                .byte_rejections = {{3, 1}, {2047, 2}},
                                .high_rejections = 0,
                                .low_rejections = 0},
                      slow_case{.name = "checksum_high",
                                .faults = "slow-reject checksum-high 1\n",
                                .spoil = bad_echo::none,
                                .length_rejections = 0,
                                .byte_rejections = {},
                                .high_rejections = 1,
                                .low_rejections = 0},
                      slow_case{.name = "checksum_low",
                                .faults = "slow-reject checksum-low 3\n",
                                .spoil = bad_echo::none,
                                .length_rejections = 0,
                                .byte_rejections = {},
                                .high_rejections = 0,
                                .low_rejections = 3},
                      slow_case{.name = "wrong_length_echo",
                                .faults = "",
                                .spoil = bad_echo::length,
                                .length_rejections = 1,
                                .byte_rejections = {},
                                .high_rejections = 0,
                                .low_rejections = 0},
                      slow_case{.name = "wrong_byte_echo",
                                .faults = "",
                                .spoil = bad_echo::byte_7,
                                .length_rejections = 0,
                                .byte_rejections = {{7, 1}},
                                .high_rejections = 0,
                                .low_rejections = 0},
                      slow_case{.name = "wrong_checksum_echo_and_script",
                                .faults = "slow-reject checksum-low 1\n",
                                .spoil = bad_echo::checksum_low,
                                .length_rejections = 0,
                                .byte_rejections = {},
                                .high_rejections = 0,
                                .low_rejections = 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
