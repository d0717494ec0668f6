// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/command_table.h"

#include <cstdio>
#include <cstring>

#include "dialogue/failure_advice.h"

namespace {

// Checks the command table at compile time, finds rows by code or by typed switch, and takes a
// command through its conversation with the steps a link supplies. A table that contradicts itself
// does not build, which is why the lookups can stop at the first match. A run finds its row,
// shakes hands, then branches on the exchange its family takes.
constexpr bool same_text(const char* a, const char* b) {
    // Null equals only null, as with the messages of the two run commands.
    if (!a || !b)
        return a == b;
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// Rows of one code are one job to the CD64: they must not tell the dialogue,
// the limits or the notices different things.
constexpr bool rows_of_a_code_agree() {
    for (const command_row& a : command_rows)
        for (const command_row& b : command_rows) {
            if (a.code != b.code)
                continue;
            // The switch and usage texts are left out, since -loadsram and -loadflash share a code
            // but differ in those. A new field that affects the transfer belongs in this list.
            bool agree = a.family == b.family && same_text(a.memory, b.memory) &&
                         a.most_bytes == b.most_bytes &&
                         a.lpt_normal_length == b.lpt_normal_length &&
                         a.slow_mode_applies == b.slow_mode_applies &&
                         a.transfer_only_applies == b.transfer_only_applies &&
                         a.shows_progress == b.shows_progress && same_text(a.message, b.message) &&
                         names_mempak(a) == names_mempak(b);
            if (!agree)
                return false;
        }
    return true;
}
static_assert(rows_of_a_code_agree(), "rows that share a command code must say the same of it");

constexpr bool every_switch_once() {
    for (const command_row& a : command_rows)
        for (const command_row& b : command_rows) {
            if (&a != &b && same_text(a.switch_text, b.switch_text))
                return false;
            // Unused slots are null and match no switch.
            for (const char* numbered : b.mempak_switches)
                if (same_text(a.switch_text, numbered))
                    return false;
        }
    return true;
}
static_assert(every_switch_once(), "a switch names one command");

// The code is the byte on the wire: none of a row may be the "no command" 0.
constexpr bool every_code_is_a_command() {
    for (const command_row& row : command_rows)
        if (row.code == CMD_NONE)
            return false;
    return true;
}
static_assert(every_code_is_a_command());

} // namespace

const char* family_name(command_family family) {
    switch (family) {
    case FAMILY_RESTORE:
        return "restore";
    case FAMILY_SAVE:
        return "save";
    case FAMILY_ROM:
        return "ROM";
    case FAMILY_BOOT_EMULATOR:
        return "boot emulator";
    case FAMILY_RUN:
        return "run";
    }
    return "";
}

const command_row* find_command(uint8_t code) {
    // For CMD_LOAD_SRAM this yields the -loadsram row even when -loadflash was typed, so only
    // fields that rows of one code share may be relied on.
    for (const command_row& row : command_rows)
        if (row.code == code)
            return &row;
    return nullptr;
}

const command_row* find_command_switch(const char* text, uint8_t* mempak) {
    for (const command_row& row : command_rows) {
        if (std::strcmp(row.switch_text, text) == 0) {
            *mempak = MEMPAK_NUMBER_NONE;
            return &row;
        }
        // The number is the slot, counted from 0: "-savemem3" gives 2.
        for (int pak = 0; pak < MEMPAK_SWITCHES; ++pak)
            if (row.mempak_switches[pak] && std::strcmp(row.mempak_switches[pak], text) == 0) {
                *mempak = static_cast<uint8_t>(pak);
                return &row;
            }
    }
    return nullptr;
}

bool command_reads_file(uint8_t code) {
    const command_row* row = find_command(code);
    return row && family_reads_file(row->family);
}

bool command_writes_file(uint8_t code) {
    const command_row* row = find_command(code);
    return row && family_writes_file(row->family);
}

int carry_out_command(const dialogue_steps& steps) {
    // Looked up before the handshake, so an unknown code sends the device nothing.
    const command_row* command = find_command(job.command_code);
    if (!command)
        return 1;
    steps.handshake();
    // Comes after the handshake, which may rightly wait as long as the device is busy.
    advise_on_time_outs_from_here();
    command_exchange exchange = exchange_of(command->family);
    if (exchange == EXCHANGE_ROM_UPLOAD)
        steps.send_rom();

    // A ROM job does not get here, as send_rom ends the program.
    steps.send_command_byte(job.command_code);
    switch (exchange) {
    case EXCHANGE_COMMAND_ONLY:
    case EXCHANGE_ROM_UPLOAD:
        return 0;
    case EXCHANGE_UPLOAD:
    case EXCHANGE_DOWNLOAD:
        break;
    }
    // The acceptance is read before any length or data moves, so a refused command transfers
    // nothing.
    if (steps.send_header_rest(*command) == 0) {
        std::printf("%s", MESSAGE_REFUSED);
        advise_on_failure(FAILURE_COMMAND_REFUSED);
        return 1;
    }
    return exchange == EXCHANGE_UPLOAD ? steps.upload(*command) : steps.download(*command);
}
