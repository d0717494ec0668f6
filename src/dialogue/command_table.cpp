#include "dialogue/command_table.h"

#include "dialogue/dialogue_messages.h"
#include "job/job_state.h"

namespace {

constexpr dialogue_command command_table[] = {
    {CMD_LOAD_MEMPAK, FAMILY_UPLOAD, true, false, MESSAGE_SENDING_FILE},
    {CMD_LOAD_EEPROM, FAMILY_UPLOAD, false, false, MESSAGE_SENDING_FILE},
    {CMD_LOAD_SRAM, FAMILY_UPLOAD, false, false, MESSAGE_SENDING_FILE},
    {CMD_LOAD_BOOT, FAMILY_UPLOAD, false, false, MESSAGE_SENDING_FILE},
    {CMD_LOAD_ROM, FAMILY_ROM_UPLOAD, false, true, MESSAGE_SENDING_ROM},
    {CMD_DUMP_CART, FAMILY_DOWNLOAD, false, true, MESSAGE_DUMPING_CART},
    {CMD_SAVE_MEMPAK, FAMILY_DOWNLOAD, true, false, MESSAGE_RECEIVING_FILE},
    {CMD_SAVE_EEPROM, FAMILY_DOWNLOAD, false, false, MESSAGE_RECEIVING_FILE},
    {CMD_SAVE_SRAM, FAMILY_DOWNLOAD, false, false, MESSAGE_RECEIVING_FILE},
    {CMD_SAVE_FLASH, FAMILY_DOWNLOAD, false, false, MESSAGE_RECEIVING_FILE},
    {CMD_RUN_ROM, FAMILY_COMMAND_ONLY, false, false, nullptr},
    {CMD_RUN_CART, FAMILY_COMMAND_ONLY, false, false, nullptr},
};

} // namespace

const dialogue_command* find_dialogue_command(uint8_t code) {
    for (const dialogue_command& command : command_table)
        if (command.code == code)
            return &command;
    return nullptr;
}
