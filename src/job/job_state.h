// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings and run-time state of the one job a run carries out.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "patch/patch_types.h"
#include "platform/file_replace.h"

// The command byte sent to the CD64 is the job's command code.
enum command_code_value : uint8_t {
    CMD_NONE = 0,
    CMD_LOAD_MEMPAK = 1,
    CMD_LOAD_EEPROM = 2,
    CMD_LOAD_SRAM = 3,
    CMD_LOAD_BOOT = 5,
    CMD_LOAD_ROM = 6,
    CMD_DUMP_CART = 7,
    CMD_SAVE_MEMPAK = 8,
    CMD_SAVE_EEPROM = 9,
    CMD_SAVE_SRAM = 10,
    CMD_SAVE_FLASH = 11,
    CMD_RUN_ROM = 12,
    CMD_RUN_CART = 13,
};

constexpr uint8_t MEMPAK_NUMBER_NONE = 0xFF;
// The Comms Link card's address unless an option chooses another; a build
// for another link starts from that link's own port (link_variant.h).
constexpr uint32_t DEFAULT_PORT_BASE = 0x310;

// The file of a save or dump, while the download runs (job/save_file.h):
// how its target is written is the platform's save_target.
struct save_file_state {
    const char* target_name; // as typed; null when no download
    int finished;            // finish_save_file has run; nothing is left to settle
    int finish_status;       // what it returned
    save_target target;
};

// What a caller of the transfer hears while it runs (job/transfer.h). Each
// event may be null.
struct transfer_events {
    void* context;
    // What the transfer says, in cd64's words, a line (or a progress step)
    // at a time, in place of standard output. Null: standard output.
    void (*message)(void* context, const char* text, size_t length);
    // After the byte at done of total, at every multiple of 16,384 as the
    // progress line (dialogue/progress.h).
    void (*progress)(void* context, int32_t done, int32_t total);
};

struct job_state {
    uint8_t transfer_only;
    uint8_t slow_mode;
    uint8_t mempak_number;
    int32_t patch_count;
    uint32_t port_base;
    uint8_t command_code;
    FILE* data_file;
    int32_t data_length;
    patch_slot patch_slots[MAX_PATCHES];
    patch_entry* patch_tables[MAX_PATCHES];

    const char* data_file_name; // as typed on the command line; null when none was given
    save_file_state save;
    const transfer_events* events; // null outside a transfer
};

extern job_state job;

// Puts every field back to its value at start-up.
void job_state_reset();

// Whether the command of a code reads the data file (a restore, a ROM, a
// boot emulator) or writes it (a save, a dump); by its family in the command
// table (dialogue/command_table.h). A run command opens none.
bool command_reads_file(uint8_t code);
bool command_writes_file(uint8_t code);
