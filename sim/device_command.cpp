// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/device_command.h"

#include "sim/device_context.h"
#include "sim/device_store.h"

namespace {

// In these rows a null file goes with a true names_mempak, and device_command_file relies on that:
// building a std::string from a null pointer is undefined.
constexpr device_command commands[] = {
    {1, device_direction::to_device, "mempak restore", nullptr, true},
    {2, device_direction::to_device, "EEPROM restore", device_file::eeprom, false},
    {3, device_direction::to_device, "SRAM restore", device_file::sram, false},
    {5, device_direction::to_device, "bootemu load", device_file::bootemu, false},
    {7, device_direction::from_device, "cartridge dump", device_file::cartridge, false},
    {8, device_direction::from_device, "mempak save", nullptr, true},
    {9, device_direction::from_device, "EEPROM save", device_file::eeprom, false},
    {10, device_direction::from_device, "SRAM save", device_file::sram, false},
    {11, device_direction::from_device, "flash save", device_file::flash, false},
};

} // namespace

// The result points into the static table, so it stays valid for the whole run and is not the
// caller's to free.
const device_command* find_device_command(uint8_t code) {
    for (const device_command& command : commands)
        if (command.code == code)
            return &command;
    return nullptr;
}

std::string device_command_file(const device_command& command, unsigned mempak) {
    return command.names_mempak ? device_file::mempak(mempak) : command.file;
}

std::string device_command_action(const device_command& command, unsigned mempak) {
    if (!command.names_mempak)
        return command.action;
    std::string action = command.action;
    // The cut is made at the first space, which is kept: "mempak restore" for pak 2 becomes
    // "mempak 2" + " restore". An action without a space would make substr throw.
    return "mempak " + std::to_string(mempak) + action.substr(action.find(' '));
}

std::string device_code_text(uint8_t code) {
    return "command " + std::to_string(code) + " (" + device_context::hex_byte(code) + ")";
}
