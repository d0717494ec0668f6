// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/options.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "dialogue/command_table.h"
#include "job/job_state.h"

namespace {

// Turns the switches ahead of the file name into settings of the job. every_option builds one
// table at compile time from the command table and the modifiers; read_options looks up each
// argument there, and apply_option writes the row's effect into job. Later switches overwrite
// earlier ones, so the last command given is the one that runs. The functions at the end show the
// same table to other code by index, which must be from 0 to option_count() - 1.
enum option_effect : uint8_t {
    SET_COMMAND, // command_code = the command's, mempak_number = pak when it names one
    SET_SLOW_MODE,
    SET_TRANSFER_ONLY,
    SET_PORT_BASE, // port_base = port
};

// One accepted argument and its effect. The effect decides which of the later fields are read;
// command is null in the modifiers' rows.
struct option_row {
    const char* text;
    option_effect effect;
    const command_row* command; // SET_COMMAND's
    uint8_t pak;                // MEMPAK_NUMBER_NONE: the number stays as it was
    uint16_t port;
};

// The switches that change how a command runs rather than which one.
constexpr option_row modifier_options[] = {
    {"-s", SET_SLOW_MODE, nullptr, MEMPAK_NUMBER_NONE, 0},
    {"-t", SET_TRANSFER_ONLY, nullptr, MEMPAK_NUMBER_NONE, 0},
    {"-p300", SET_PORT_BASE, nullptr, MEMPAK_NUMBER_NONE, 0x300},
    {"-p310", SET_PORT_BASE, nullptr, MEMPAK_NUMBER_NONE, 0x310},
    {"-p320", SET_PORT_BASE, nullptr, MEMPAK_NUMBER_NONE, 0x320},
    {"-p330", SET_PORT_BASE, nullptr, MEMPAK_NUMBER_NONE, 0x330},
};

// Has to count exactly the rows that every_option writes. Too high a count would leave a row with
// null text for find_option to compare; too low a one would write past the array, which cannot
// compile in a constant expression.
constexpr int command_switch_count() {
    int count = 0;
    for (const command_row& row : command_rows) {
        ++count;
        for (const char* numbered : row.mempak_switches)
            count += numbered ? 1 : 0;
    }
    return count;
}

constexpr int OPTION_COUNT = command_switch_count() + static_cast<int>(std::size(modifier_options));

// Every command's switches in the command table's order, each followed by
// its numbered ones, then the modifiers.
constexpr std::array<option_row, OPTION_COUNT> every_option() {
    std::array<option_row, OPTION_COUNT> options{};
    int at = 0;
    for (const command_row& row : command_rows) {
        options[at++] = {row.switch_text, SET_COMMAND, &row, MEMPAK_NUMBER_NONE, 0};
        // The position in mempak_switches becomes the stored mempak number, counted from 0; a null
        // position adds no row.
        for (int pak = 0; pak < MEMPAK_SWITCHES; ++pak)
            if (row.mempak_switches[pak])
                options[at++] = {row.mempak_switches[pak], SET_COMMAND, &row,
                                 static_cast<uint8_t>(pak), 0};
    }
    for (const option_row& modifier : modifier_options)
        options[at++] = modifier;
    return options;
}

// Each option is the whole argument, exact and case-sensitive.
constexpr std::array<option_row, OPTION_COUNT> option_table = every_option();

// The row belongs to a table that lasts the whole run, so the pointer stays good. Null means that
// no switch has this exact text.
const option_row* find_option(const char* argument) {
    for (const option_row& row : option_table)
        if (std::strcmp(row.text, argument) == 0)
            return &row;
    return nullptr;
}

// The switch that chose the job's command, as the table spells it.
const char* chosen_command_switch = nullptr;

// Order matters only between switches that set the same thing: after "-p300 -p320" the port is
// 0x320, and an "-s" between them changes nothing about it. A command switch without a number
// keeps the mempak number an earlier one set.
void apply_option(const option_row& row) {
    switch (row.effect) {
    case SET_COMMAND:
        chosen_command_switch = row.text;
        job.command_code = row.command->code;
        if (row.pak != MEMPAK_NUMBER_NONE)
            job.mempak_number = row.pak;
        break;
    case SET_SLOW_MODE:
        job.slow_mode = 1;
        break;
    case SET_TRANSFER_ONLY:
        job.transfer_only = 1;
        break;
    case SET_PORT_BASE:
        job.port_base = row.port;
        break;
    }
}

} // namespace

// Stops at the first argument that does not begin with '-', an empty one included, and leaves its
// index in *file_index; that is argc when no file name follows. On a refusal *file_index is the
// refused switch instead, and the switches before it have already changed job.
int read_options(int argc, char** argv, int* file_index) {
    int index = 1;
    for (; index < argc && argv[index][0] == '-'; ++index) {
        const option_row* row = find_option(argv[index]);
        if (!row) {
            std::printf("\nInvalid switch: %s\n", argv[index]);
            *file_index = index;
            return 1;
        }
        apply_option(*row);
    }
    *file_index = index;
    return 0;
}

int option_count() {
    return OPTION_COUNT;
}

// Null until a command switch has been applied. It is kept outside job, so job_state_reset does
// not touch it.
const char* command_switch() {
    return chosen_command_switch;
}

const char* option_text(int index) {
    return option_table[index].text;
}

uint8_t option_command(int index) {
    const option_row& row = option_table[index];
    // The effect is tested first because a modifier's row has no command to read a code from.
    return row.effect == SET_COMMAND ? row.command->code : static_cast<uint8_t>(CMD_NONE);
}

bool option_chooses_port(int index) {
    return option_table[index].effect == SET_PORT_BASE;
}
