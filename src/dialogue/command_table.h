// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The commands of the transfer tool, one row each: the switches that name it,
// the byte the CD64 is sent, what it moves and into or out of which memory,
// how long that memory's file may be, and which modifiers mean anything to
// it. The options, the file a run opens, the restore limits, the notice of
// ignored switches, each dialogue's steps, the usage text, the completion
// and the README's and manual page's tables are all read from here.

#include <cstdint>

#include "dialogue/dialogue_messages.h"
#include "job/job_state.h"
#include "n64/save_kind.h"

enum command_family : uint8_t {
    FAMILY_RESTORE,       // a file into a save memory of the cartridge, a controller or the CD64
    FAMILY_SAVE,          // one of those memories, or the whole cartridge, into a file
    FAMILY_ROM,           // a ROM image, patched on its way, into the CD64
    FAMILY_BOOT_EMULATOR, // a boot emulator into the CD64, which starts it
    FAMILY_RUN,           // the command byte alone: the CD64 starts what it holds
};

// What the wire carries after the handshake, by family.
enum command_exchange : uint8_t {
    EXCHANGE_UPLOAD,       // the header, then the file's length, bytes and checksum
    EXCHANGE_ROM_UPLOAD,   // the ROM upload, in place of the header
    EXCHANGE_DOWNLOAD,     // the header, then the memory's length, bytes and checksum
    EXCHANGE_COMMAND_ONLY, // the command byte and nothing more
};

constexpr int MEMPAK_SWITCHES = 4;
// A memory that takes a file of any length but an empty one.
constexpr int32_t NO_UPPER_BOUND = 0;
// A download whose length is the one the CD64 announces.
constexpr int32_t AS_ANNOUNCED = 0;

struct command_row {
    const char* switch_text; // as typed: "-loadmem"
    // The switches that also name mempak 1 to 4 ("-loadmem1" ... "-loadmem4");
    // all null for a command whose header carries no mempak number.
    const char* mempak_switches[MEMPAK_SWITCHES];
    uint8_t code; // the command byte the CD64 is sent
    command_family family;
    // What the command reaches, as the messages name it ("the EEPROM"); null
    // for none.
    const char* memory;
    // The most bytes a file of a restore or boot emulator may hold: a longer
    // one, or an empty one, is refused before the CD64 hears the command.
    int32_t most_bytes;
    // What the parallel port's normal mode moves whatever the CD64
    // announces: the whole memory, AS_ANNOUNCED on every other download.
    int32_t lpt_normal_length;
    bool slow_mode_applies;     // -s echoes and confirms its bytes
    bool transfer_only_applies; // -t keeps the CD64 from starting it
    bool shows_progress;        // the progress line runs during the data phase
    const char* message;        // printed as the data phase begins; null for none
    const char* usage;          // its line of the usage text, after the switch
    const char* mempak_usage;   // the line of its numbered switches, "-loadmem#"
};

// In the order of the usage text, which is the order of every list made from
// it. Rows that share a code (-loadsram, -loadflash) are one job to the CD64
// and say the same of it.
inline constexpr command_row command_rows[] = {
    {.switch_text = "-loadmem",
     .mempak_switches = {"-loadmem1", "-loadmem2", "-loadmem3", "-loadmem4"},
     .code = CMD_LOAD_MEMPAK,
     .family = FAMILY_RESTORE,
     .memory = "a mempak",
     .most_bytes = N64_CONTROLLER_PAK_BYTES,
     .lpt_normal_length = AS_ANNOUNCED,
     .slow_mode_applies = false,
     .transfer_only_applies = false,
     .shows_progress = false,
     .message = MESSAGE_SENDING_FILE,
     .usage = "Restores a mempak from file",
     .mempak_usage = "# = Number of mempak to restore (1-4)"},
    {.switch_text = "-savemem",
     .mempak_switches = {"-savemem1", "-savemem2", "-savemem3", "-savemem4"},
     .code = CMD_SAVE_MEMPAK,
     .family = FAMILY_SAVE,
     .memory = "a mempak",
     .most_bytes = N64_CONTROLLER_PAK_BYTES,
     .lpt_normal_length = N64_CONTROLLER_PAK_BYTES,
     .slow_mode_applies = true,
     .transfer_only_applies = false,
     .shows_progress = false,
     .message = MESSAGE_RECEIVING_FILE,
     .usage = "Saves a mempak to file",
     .mempak_usage = "# = Number of mempak to save (1-4)"},
    {.switch_text = "-loadeep",
     .mempak_switches = {},
     .code = CMD_LOAD_EEPROM,
     .family = FAMILY_RESTORE,
     .memory = "the EEPROM",
     .most_bytes = N64_EEPROM_BYTES,
     .lpt_normal_length = AS_ANNOUNCED,
     .slow_mode_applies = false,
     .transfer_only_applies = false,
     .shows_progress = false,
     .message = MESSAGE_SENDING_FILE,
     .usage = "Restores eeprom from file",
     .mempak_usage = nullptr},
    {.switch_text = "-saveeep",
     .mempak_switches = {},
     .code = CMD_SAVE_EEPROM,
     .family = FAMILY_SAVE,
     .memory = "the EEPROM",
     .most_bytes = N64_EEPROM_BYTES,
     .lpt_normal_length = AS_ANNOUNCED,
     .slow_mode_applies = true,
     .transfer_only_applies = false,
     .shows_progress = false,
     .message = MESSAGE_RECEIVING_FILE,
     .usage = "Saves eeprom to file",
     .mempak_usage = nullptr},
    // The CD64's SRAM also stands in for a flash chip when it runs a ROM,
    // so a restore may fill flash's size (banked SRAM fits below it).
    {.switch_text = "-loadsram",
     .mempak_switches = {},
     .code = CMD_LOAD_SRAM,
     .family = FAMILY_RESTORE,
     .memory = "the SRAM or flash",
     .most_bytes = N64_FLASH_BYTES,
     .lpt_normal_length = AS_ANNOUNCED,
     .slow_mode_applies = false,
     .transfer_only_applies = false,
     .shows_progress = false,
     .message = MESSAGE_SENDING_FILE,
     .usage = "Restores sram from file",
     .mempak_usage = nullptr},
    {.switch_text = "-savesram",
     .mempak_switches = {},
     .code = CMD_SAVE_SRAM,
     .family = FAMILY_SAVE,
     .memory = "the SRAM",
     .most_bytes = N64_FLASH_BYTES,
     .lpt_normal_length = N64_SRAM_BYTES,
     .slow_mode_applies = true,
     .transfer_only_applies = false,
     .shows_progress = false,
     .message = MESSAGE_RECEIVING_FILE,
     .usage = "Saves sram to file",
     .mempak_usage = nullptr},
    {.switch_text = "-loadflash",
     .mempak_switches = {},
     .code = CMD_LOAD_SRAM,
     .family = FAMILY_RESTORE,
     .memory = "the SRAM or flash",
     .most_bytes = N64_FLASH_BYTES,
     .lpt_normal_length = AS_ANNOUNCED,
     .slow_mode_applies = false,
     .transfer_only_applies = false,
     .shows_progress = false,
     .message = MESSAGE_SENDING_FILE,
     .usage = "Loads emulated flash from file",
     .mempak_usage = nullptr},
    {.switch_text = "-saveflash",
     .mempak_switches = {},
     .code = CMD_SAVE_FLASH,
     .family = FAMILY_SAVE,
     .memory = "the flash",
     .most_bytes = N64_FLASH_BYTES,
     .lpt_normal_length = AS_ANNOUNCED,
     .slow_mode_applies = true,
     .transfer_only_applies = false,
     .shows_progress = false,
     .message = MESSAGE_RECEIVING_FILE,
     .usage = "Saves flash or emulated flash to file",
     .mempak_usage = nullptr},
    {.switch_text = "-loadrom",
     .mempak_switches = {},
     .code = CMD_LOAD_ROM,
     .family = FAMILY_ROM,
     .memory = "the CD64's ROM",
     .most_bytes = NO_UPPER_BOUND,
     .lpt_normal_length = AS_ANNOUNCED,
     .slow_mode_applies = false,
     .transfer_only_applies = true,
     .shows_progress = true,
     .message = MESSAGE_SENDING_ROM,
     .usage = "Loads a rom with optional patches",
     .mempak_usage = nullptr},
    {.switch_text = "-loadboot",
     .mempak_switches = {},
     .code = CMD_LOAD_BOOT,
     .family = FAMILY_BOOT_EMULATOR,
     .memory = "a boot emulator",
     .most_bytes = NO_UPPER_BOUND,
     .lpt_normal_length = AS_ANNOUNCED,
     .slow_mode_applies = false,
     .transfer_only_applies = false,
     .shows_progress = false,
     .message = MESSAGE_SENDING_FILE,
     .usage = "Loads and executes a bootemu",
     .mempak_usage = nullptr},
    {.switch_text = "-dumpcart",
     .mempak_switches = {},
     .code = CMD_DUMP_CART,
     .family = FAMILY_SAVE,
     .memory = "the cartridge",
     .most_bytes = NO_UPPER_BOUND,
     .lpt_normal_length = AS_ANNOUNCED,
     .slow_mode_applies = true,
     .transfer_only_applies = false,
     .shows_progress = true,
     .message = MESSAGE_DUMPING_CART,
     .usage = "Dumps the cart plugged into the CD64",
     .mempak_usage = nullptr},
    {.switch_text = "-runrom",
     .mempak_switches = {},
     .code = CMD_RUN_ROM,
     .family = FAMILY_RUN,
     .memory = "the CD64's ROM",
     .most_bytes = NO_UPPER_BOUND,
     .lpt_normal_length = AS_ANNOUNCED,
     .slow_mode_applies = false,
     .transfer_only_applies = false,
     .shows_progress = false,
     .message = nullptr,
     .usage = "Runs the rom loaded in the CD64",
     .mempak_usage = nullptr},
    {.switch_text = "-runcart",
     .mempak_switches = {},
     .code = CMD_RUN_CART,
     .family = FAMILY_RUN,
     .memory = "the cartridge",
     .most_bytes = NO_UPPER_BOUND,
     .lpt_normal_length = AS_ANNOUNCED,
     .slow_mode_applies = false,
     .transfer_only_applies = false,
     .shows_progress = false,
     .message = nullptr,
     .usage = "Runs the cart plugged into the CD64",
     .mempak_usage = nullptr},
};

inline constexpr int COMMAND_COUNT = static_cast<int>(sizeof command_rows / sizeof *command_rows);

constexpr command_exchange exchange_of(command_family family) {
    switch (family) {
    case FAMILY_RESTORE:
    case FAMILY_BOOT_EMULATOR:
        return EXCHANGE_UPLOAD;
    case FAMILY_ROM:
        return EXCHANGE_ROM_UPLOAD;
    case FAMILY_SAVE:
        return EXCHANGE_DOWNLOAD;
    case FAMILY_RUN:
        return EXCHANGE_COMMAND_ONLY;
    }
    return EXCHANGE_COMMAND_ONLY;
}

// The data file a family opens: read ahead of an upload, written by a download.
constexpr bool family_reads_file(command_family family) {
    return exchange_of(family) == EXCHANGE_UPLOAD || exchange_of(family) == EXCHANGE_ROM_UPLOAD;
}
constexpr bool family_writes_file(command_family family) {
    return exchange_of(family) == EXCHANGE_DOWNLOAD;
}

// Words users read for a family: "restore", "boot emulator".
const char* family_name(command_family family);

constexpr bool names_mempak(const command_row& row) {
    return row.mempak_switches[0] != nullptr;
}

// The first row of a command code; null for a code no switch yields (0, 4, 14...).
const command_row* find_command(uint8_t code);

// The row of a switch as typed, exact and case-sensitive, with *mempak the
// number it names (0 to 3) or MEMPAK_NUMBER_NONE; null when it names no command.
const command_row* find_command_switch(const char* text, uint8_t* mempak);

// What a link does at each step of a command's conversation.
struct dialogue_steps {
    void (*handshake)();
    void (*send_rom)(); // does not return: it ends the program
    void (*send_command_byte)(uint8_t code);
    // The rest of the header after the command byte; returns the CD64's
    // acceptance, 0 when it refuses the command.
    uint8_t (*send_header_rest)(const command_row& command);
    int (*upload)(const command_row& command);
    int (*download)(const command_row& command);
};

// Carries out the job's command over a link with the steps its family takes:
// 0 when it succeeded, 1 after a message when it failed.
int carry_out_command(const dialogue_steps& steps);
