// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The faults file of a device folder: the settings of the link's registers
// and the misbehaviour a test scripts for one session, one directive a line.
// Every directive stands in one table (fault_script.cpp), which both the
// parser and the example file that cd64-sim init writes are made from.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How many times the device turns down a value in slow mode before it lets
// it through; byte rejections are keyed by the byte's index in the file.
struct slow_rejections {
    uint32_t length = 0;
    std::map<uint32_t, uint32_t> bytes;
    uint32_t checksum_high = 0;
    uint32_t checksum_low = 0;
};

// The values of a slow-mode download the device may turn down.
enum class slow_value { length, data_byte, checksum_high, checksum_low };

// Whether the device turns this value down once more, counting the
// rejection off what is left; index is a data byte's index in the memory.
bool take_slow_rejection(slow_rejections& left, slow_value value, uint32_t index);

// Bytes that read wrong: a bit flipped in each of count bytes of a memory,
// at offsets that change from one read to the next. With reads, only the
// first reads reads are wrong (counted across sessions in the folder's
// fault-counts); later ones are right.
struct wrong_reads {
    uint32_t count = 0;
    std::optional<uint32_t> reads;
};

struct fault_script {
    // Both links.
    uint32_t busy_reads = 1;
    bool status_noise = false;
    std::optional<uint64_t> stop_after;
    std::vector<uint8_t> handshake_answers;
    bool refuse = false;
    uint16_t download_checksum_add = 0;
    slow_rejections slow_reject;
    uint16_t rom_checksum_add = 0;
    std::optional<uint8_t> rom_status1;
    std::optional<uint8_t> rom_status2;
    bool transcript = false;
    // What the cartridge and the saves read as: a flaky contact, a save
    // that reads differently each time, a save whose battery is dead.
    std::optional<wrong_reads> flaky_dump;
    std::optional<wrong_reads> unstable_save;
    std::optional<uint8_t> blank_save;
    // The Comms Link card.
    uint16_t port_base = 0x310;
    bool no_echo = false;
    // The parallel port: the ECR as the PC first reads it (an ECP port in
    // its standard mode, FIFO empty), and the bytes the device offers where
    // the PC reads a byte it does not look at.
    uint8_t ecr = 0x15;
    uint8_t handshake_first = 0x00;
    uint8_t download_lead = 0x00;
    uint8_t length_trailer = 0x00;
    uint8_t rom_lead = 0x00;
    // An emulated port that passes on only the data writes that change the
    // register (QEMU's hardware-mode port): a strobe without a data write
    // takes the byte the lines hold, which starts as this value.
    std::optional<uint8_t> dropped_data_writes;
    // Control bit 4, the port's interrupt enable, which drives no cable line,
    // may be set: a port the kernel claims with its IRQ keeps it on.
    bool irq_enable_bit = false;
    // The directives in force, as written (comments and spacing dropped).
    std::vector<std::string> directives;
};

// Reads the text of a faults file. On a bad line returns false and sets
// error to "line N: ..." naming what is wrong.
bool parse_fault_script(std::string_view text, fault_script& script, std::string& error);

// A faults file with every directive explained and commented out.
std::string example_fault_script();
