/*
 * Maps a command code to its row in one constant table and turns that row into a file name and a
 * log text. The pointer returned into the table stays valid for the whole run.
 */
#include "sim/card_command.h"

#include "sim/device_store.h"

namespace {

constexpr card_command commands[] = {
    {1, card_direction::to_device, "mempak restore", nullptr, true},
    {2, card_direction::to_device, "EEPROM restore", device_file::eeprom, false},
    {3, card_direction::to_device, "SRAM restore", device_file::sram, false},
    {5, card_direction::to_device, "bootemu load", device_file::bootemu, false},
    {7, card_direction::from_device, "cartridge dump", device_file::cartridge, false},
    {8, card_direction::from_device, "mempak save", nullptr, true},
    {9, card_direction::from_device, "EEPROM save", device_file::eeprom, false},
    {10, card_direction::from_device, "SRAM save", device_file::sram, false},
    {11, card_direction::from_device, "flash save", device_file::flash, false},
};

} // namespace

const card_command* find_card_command(uint8_t code) {
    for (const card_command& command : commands)
        if (command.code == code)
            return &command;
    return nullptr;
}

std::string card_command_file(const card_command& command, unsigned mempak) {
    // file is null in the mempak rows and must not reach std::string, so names_mempak decides
    // first.
    return command.names_mempak ? device_file::mempak(mempak) : command.file;
}

std::string card_command_action(const card_command& command, unsigned mempak) {
    if (!command.names_mempak)
        return command.action;
    std::string action = command.action;
    // In "mempak restore" the space is at 6, so substr keeps " restore" and mempak 2 gives "mempak
    // 2 restore". A mempak row without a space would make substr throw.
    return "mempak " + std::to_string(mempak) + action.substr(action.find(' '));
}
