#include "job/options.h"

#include <cstdio>
#include <cstring>

#include "job/job_state.h"

namespace {

enum option_effect : uint8_t {
    SET_COMMAND,            // command_code = value
    SET_COMMAND_AND_MEMPAK, // command_code = value, mempak_number = pak
    SET_SLOW_MODE,
    SET_TRANSFER_ONLY,
    SET_PORT_BASE, // port_base = port
};

struct option_row {
    const char* text;
    option_effect effect;
    uint8_t value;
    uint8_t pak;
    uint16_t port;
};

// Each option is the whole argument, exact and case-sensitive.
constexpr option_row option_table[] = {
    {"-loadmem", SET_COMMAND, CMD_LOAD_MEMPAK, 0, 0},
    {"-loadmem1", SET_COMMAND_AND_MEMPAK, CMD_LOAD_MEMPAK, 0, 0},
    {"-loadmem2", SET_COMMAND_AND_MEMPAK, CMD_LOAD_MEMPAK, 1, 0},
    {"-loadmem3", SET_COMMAND_AND_MEMPAK, CMD_LOAD_MEMPAK, 2, 0},
    {"-loadmem4", SET_COMMAND_AND_MEMPAK, CMD_LOAD_MEMPAK, 3, 0},
    {"-savemem", SET_COMMAND, CMD_SAVE_MEMPAK, 0, 0},
    {"-savemem1", SET_COMMAND_AND_MEMPAK, CMD_SAVE_MEMPAK, 0, 0},
    {"-savemem2", SET_COMMAND_AND_MEMPAK, CMD_SAVE_MEMPAK, 1, 0},
    {"-savemem3", SET_COMMAND_AND_MEMPAK, CMD_SAVE_MEMPAK, 2, 0},
    {"-savemem4", SET_COMMAND_AND_MEMPAK, CMD_SAVE_MEMPAK, 3, 0},
    {"-loadeep", SET_COMMAND, CMD_LOAD_EEPROM, 0, 0},
    {"-saveeep", SET_COMMAND, CMD_SAVE_EEPROM, 0, 0},
    {"-loadsram", SET_COMMAND, CMD_LOAD_SRAM, 0, 0},
    {"-savesram", SET_COMMAND, CMD_SAVE_SRAM, 0, 0},
    {"-loadflash", SET_COMMAND, CMD_LOAD_SRAM, 0, 0},
    {"-saveflash", SET_COMMAND, CMD_SAVE_FLASH, 0, 0},
    {"-loadrom", SET_COMMAND, CMD_LOAD_ROM, 0, 0},
    {"-loadboot", SET_COMMAND, CMD_LOAD_BOOT, 0, 0},
    {"-dumpcart", SET_COMMAND, CMD_DUMP_CART, 0, 0},
    {"-runrom", SET_COMMAND, CMD_RUN_ROM, 0, 0},
    {"-runcart", SET_COMMAND, CMD_RUN_CART, 0, 0},
    {"-s", SET_SLOW_MODE, 0, 0, 0},
    {"-t", SET_TRANSFER_ONLY, 0, 0, 0},
    {"-p300", SET_PORT_BASE, 0, 0, 0x300},
    {"-p310", SET_PORT_BASE, 0, 0, 0x310},
    {"-p320", SET_PORT_BASE, 0, 0, 0x320},
    {"-p330", SET_PORT_BASE, 0, 0, 0x330},
};

const option_row* find_option(const char* argument) {
    for (const option_row& row : option_table)
        if (std::strcmp(row.text, argument) == 0)
            return &row;
    return nullptr;
}

// The switch that chose the job's command, as the table spells it.
const char* chosen_command_switch = nullptr;

void apply_option(const option_row& row) {
    if (row.effect == SET_COMMAND || row.effect == SET_COMMAND_AND_MEMPAK)
        chosen_command_switch = row.text;
    switch (row.effect) {
    case SET_COMMAND_AND_MEMPAK:
        job.mempak_number = row.pak;
        [[fallthrough]];
    case SET_COMMAND:
        job.command_code = row.value;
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
    return static_cast<int>(sizeof option_table / sizeof option_table[0]);
}

const char* command_switch() {
    return chosen_command_switch;
}

const char* option_text(int index) {
    return option_table[index].text;
}

uint8_t option_command(int index) {
    const option_row& row = option_table[index];
    bool names_command = row.effect == SET_COMMAND || row.effect == SET_COMMAND_AND_MEMPAK;
    return names_command ? row.value : static_cast<uint8_t>(CMD_NONE);
}

bool option_chooses_port(int index) {
    return option_table[index].effect == SET_PORT_BASE;
}
