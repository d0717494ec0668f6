// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command codes the PC sends after the handshake, on either link, and
// which of the device's memories each one reads or fills.

#include <cstdint>
#include <string>

enum class device_direction { to_device, from_device };

struct device_command {
    uint8_t code;
    device_direction direction;
    const char* action; // as the device log names it, e.g. "SRAM save"
    const char* file;   // the memory's file; null for the mempaks, which are numbered
    bool names_mempak;  // one more header byte follows: the mempak number
};

inline constexpr uint8_t command_run_rom = 12;
inline constexpr uint8_t command_run_cartridge = 13;
inline constexpr uint8_t command_load_bootemu = 5;
inline constexpr uint8_t command_dump_cartridge = 7;
inline constexpr uint8_t command_save_mempak = 8;
inline constexpr uint8_t command_save_sram = 10;
inline constexpr uint8_t command_rom_and_start = 'X';
inline constexpr uint8_t command_rom_only = 'T';
// The PC's byte when it names no mempak; the device then means pak 1.
inline constexpr uint8_t mempak_byte_none = 0xFF;

// Null for a code the device does not know (4, 6, 12, 13 and above).
const device_command* find_device_command(uint8_t code);

// The file the command reads or fills, for mempak number 1 to 4.
std::string device_command_file(const device_command& command, unsigned mempak);

// "mempak 2 restore", "EEPROM save", ...
std::string device_command_action(const device_command& command, unsigned mempak);

// "command 10 (0x0A)", for a code the device may not know.
std::string device_code_text(uint8_t code);
