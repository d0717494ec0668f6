// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memories an N64 cartridge or controller keeps a game's save in, with
// their sizes: one table that the simulated CD64, the transfer tool's
// restore limits, cd64-rom's advice and cd64-save all read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

enum class n64_save_kind : uint8_t {
    eeprom_4k,      // serial EEPROM of 4 Kbit, on the cartridge
    eeprom_16k,     // serial EEPROM of 16 Kbit, on the cartridge
    sram_256k,      // battery-backed SRAM of 256 Kbit
    sram_768k,      // banked SRAM of 768 Kbit: three 32 KiB banks (Dezaemon 3D)
    flash_1m,       // flash memory of 1 Mbit
    controller_pak, // a controller pak (mempak): 128 pages of 256 bytes
};

struct n64_save_kind_row {
    n64_save_kind kind;
    const char* name;           // what a command line takes: "eeprom4k", "sram", ...
    const char* memory;         // what messages call it: "EEPROM 4 Kbit", ...
    size_t bytes;               // the memory's whole size
    const char* extension;      // a save file's usual ending, cart order: "eep", "sra", ...
    const char* catalogue_name; // its SaveType in an emulator catalogue (mupen64plus.ini);
                                // null where the catalogue has no word for it
};

// One row per kind, in the order of the enum.
extern const n64_save_kind_row n64_save_kinds[6];

const n64_save_kind_row& n64_save_kind_info(n64_save_kind kind);

// The kind whose command-line name is text, if any.
std::optional<n64_save_kind> n64_save_kind_named(std::string_view text);

// The kind a catalogue's SaveType names, if any.
std::optional<n64_save_kind> n64_save_kind_of_catalogue(std::string_view save_type);

// The sizes the CD64's memories have, each the largest kind it holds.
inline constexpr size_t N64_EEPROM_BYTES = 2048;          // 16 Kbit; a 4 Kbit chip uses 512
inline constexpr size_t N64_SRAM_BYTES = 32768;           // 256 Kbit
inline constexpr size_t N64_BANKED_SRAM_BYTES = 98304;    // 768 Kbit
inline constexpr size_t N64_FLASH_BYTES = 131072;         // 1 Mbit
inline constexpr size_t N64_CONTROLLER_PAK_BYTES = 32768; // 128 pages of 256 bytes
