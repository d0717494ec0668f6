// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// cd64-rom's command line: its subcommands and options, each from one
// table, which --help lists.

#include "n64/byte_order.h"

#include <optional>
#include <string>
#include <vector>

enum class rom_subcommand { info, verify, convert };

struct rom_subcommand_row {
    rom_subcommand subcommand;
    const char* name;
    const char* synopsis; // what follows the name in the usage
    const char* help;
};

extern const rom_subcommand_row rom_subcommands[3];

enum class rom_option { json, catalog, to, trim, help, version };

struct rom_option_row {
    rom_option option;
    const char* name;
    const char* argument; // null for a switch
    const char* help;
};

extern const rom_option_row rom_options[6];

struct rom_request {
    rom_subcommand subcommand;
    bool json = false;
    std::optional<std::string> catalog; // an emulator catalogue
    std::optional<std::string> dat;     // a DAT: --catalog FILE.dat
    std::optional<n64_byte_order> to;
    bool trim = false;
    std::vector<std::string> files;
};

enum class rom_parse { run, help, version, bad };

// Reads args (without argument 0). bad: why says what is wrong.
rom_parse parse_rom_command_line(const std::vector<std::string>& args, rom_request& request,
                                 std::string& why);

// The --help text.
std::string rom_help_text();
