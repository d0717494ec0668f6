// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// cd64-save's command line: its commands, the pak's actions, its options
// and the formats, each from one table, which --help lists and the manual
// page, the completion and the README are checked against.

#include "n64/save_format.h"

#include <optional>
#include <string>
#include <vector>

enum class save_command { info, convert, split, merge, pak };

struct save_command_row {
    save_command command;
    const char* name;
    const char* synopsis; // what follows the name in the usage
    const char* help;
};
extern const save_command_row save_commands[5];

enum class pak_action { list, extract, insert, remove, check, format };

struct pak_action_row {
    pak_action action;
    const char* name;
    const char* synopsis;
    const char* help;
    size_t operands; // files and numbers after the action
};
extern const pak_action_row pak_actions[6];

enum class save_option {
    json,
    from,
    to,
    kind,
    force,
    all,
    layout,
    part, // --eeprom, --pak1 ... --flash: one for each save_part
    repair,
    help,
    version,
};

struct save_option_row {
    save_option option;
    std::string name;
    const char* argument; // null for a switch
    std::string help;
    save_part part = save_part::eeprom; // for save_option::part
};

// Every option, the parts' from save_parts.
const std::vector<save_option_row>& save_options();

// Which command (and pak action) takes which option.
bool save_command_takes(save_command command, save_option option);

struct save_request {
    save_command command = save_command::info;
    pak_action action = pak_action::list;
    bool json = false;
    std::optional<save_format> from;
    std::optional<save_format> to;
    std::optional<n64_save_kind> kind;
    bool force = false;
    bool all = false;
    std::optional<save_format> layout;
    std::array<std::optional<std::string>, 7> parts; // merge's files, by save_part
    bool repair = false;
    std::vector<std::string> operands;
};

enum class save_parse { run, help, version, bad };

// Reads args (without argument 0). bad: why says what is wrong.
save_parse parse_save_command_line(const std::vector<std::string>& args, save_request& request,
                                   std::string& why);

// The --help text.
std::string save_help_text();

// "cart, mupen64plus, ..." and "eeprom4k, ...": what a value may be.
std::string save_format_names();
std::string save_kind_names();
