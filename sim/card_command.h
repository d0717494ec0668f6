#pragma once
// The command codes the PC sends after the handshake, and which of the
// device's memories each one reads or fills.

#include <cstdint>
#include <string>

enum class card_direction { to_device, from_device };

struct card_command {
    uint8_t code;
    card_direction direction;
    const char* action; // as the device log names it, e.g. "SRAM save"
    const char* file;   // the memory's file; null for the mempaks, which are numbered
    bool names_mempak;  // one more header byte follows: the mempak number
};

inline constexpr uint8_t card_run_rom = 12;
inline constexpr uint8_t card_run_cartridge = 13;
inline constexpr uint8_t card_load_bootemu = 5;
inline constexpr uint8_t card_dump_cartridge = 7;
inline constexpr uint8_t card_rom_and_start = 'X';
inline constexpr uint8_t card_rom_only = 'T';

// Null for a code the device does not know (4, 6, 12, 13 and above).
const card_command* find_card_command(uint8_t code);

// The file the command reads or fills, for mempak number 1 to 4.
std::string card_command_file(const card_command& command, unsigned mempak);

// "mempak 2 restore", "EEPROM save", ...
std::string card_command_action(const card_command& command, unsigned mempak);
