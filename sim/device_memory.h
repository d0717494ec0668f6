// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the device does with its memories once a transfer is over, on either
// link: what it keeps, and the line the log gets for it.

#include "sim/device_context.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t rom_load_address = 0xB4000000;
inline constexpr uint8_t rom_status_ok1 = 'O';
inline constexpr uint8_t rom_status_ok2 = 'K';
// The largest cartridge image the device's memory holds: buffers are made
// ready for this much at most, and grow as bytes come beyond it, so that a
// wild length word costs nothing until the PC really sends that much.
inline constexpr uint32_t reserve_limit = 64u << 20;

// The address a ROM upload names: anything but 0xB4000000 is a violation.
bool check_rom_address(device_context& context, uint32_t address);

// The two status bytes after a ROM upload, as the faults file scripts them
// or 'O' 'K' when the device found the checksums matching (0 otherwise).
uint8_t rom_status_1(const device_context& context, bool matched);
uint8_t rom_status_2(const device_context& context, bool matched);

// An upload of a save or bootemu: kept only when the PC's checksum matches
// the device's own sum of the bytes; a bootemu then starts.
void keep_upload(device_context& context, const std::string& action, const std::string& file,
                 const std::vector<uint8_t>& data, uint32_t pc_sum, bool starts_bootemu);

// The log line of a finished download of bytes_sent bytes from file, whose
// checksum went out as checksum_sent.
void log_download(device_context& context, const std::string& action, const std::string& file,
                  const std::vector<uint8_t>& bytes_sent, uint16_t checksum_sent, bool slow,
                  uint64_t values_sent_again);

// A ROM upload: the ROM is kept in the device's memory whatever came of the
// checksums, and started (for 'X') only when the device found them matching.
void keep_rom(device_context& context, const std::vector<uint8_t>& rom, uint16_t sum,
              uint32_t pc_sum, bool matched, bool starts_rom);
