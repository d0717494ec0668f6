// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// cd64-backup's command line and its defaults from cd64.ini: the one table
// of subcommands and options that --help, the manual page and the
// completion are kept equal to.

#include "backup/library_link.h"
#include "n64/save_kind.h"

#include <optional>
#include <string>
#include <vector>

enum class backup_subcommand { save, restore, list, check };

struct backup_subcommand_row {
    backup_subcommand subcommand;
    const char* name;
    const char* operands; // "GAME", "[GAME]", ""
    const char* help;
};
extern const backup_subcommand_row backup_subcommands[4];

// Bit per subcommand, for the options each takes.
inline constexpr unsigned for_save = 1, for_restore = 2, for_list = 4, for_check = 8;

enum class backup_option {
    library,
    save,
    paks,
    tries,
    json,
    link,
    port,
    catalog,
    version,
    pak,
};

struct backup_option_row {
    backup_option option;
    const char* name;  // "--library"
    const char* value; // "DIR"; null for a switch without one
    unsigned taken_by; // for_save | ...
    const char* help;
};
extern const backup_option_row backup_options[10];

// The choices of --save: every cartridge memory, and "none".
inline constexpr const char* no_save_name = "none";
std::vector<std::string> save_choice_names();

// A cartridge's save: a memory, or none at all.
struct save_choice {
    std::optional<n64_save_kind> kind; // null: the cartridge keeps no save
};

struct backup_request {
    backup_subcommand subcommand = backup_subcommand::save;
    std::optional<std::string> game;
    std::optional<std::string> library;
    std::optional<save_choice> save;
    std::vector<int> paks;
    int tries = 3;
    bool json = false;
    std::optional<backup_link_kind> link;
    std::optional<unsigned> port;
    std::optional<std::string> catalog; // an emulator catalogue
    std::optional<std::string> dat;     // a DAT of dump names: --catalog FILE.dat
    std::optional<std::string> version; // restore: a time, or "latest"
    std::optional<int> pak;             // restore: a controller pak
};

enum class parse_outcome { run, help, version, refused };

// Reads args (argument 0 left out). refused: why says what is wrong.
parse_outcome parse_backup_command_line(const std::vector<std::string>& args,
                                        backup_request& request, std::string& why);

// The defaults a user keeps in cd64.ini: link, port, library.
struct backup_defaults {
    std::optional<backup_link_kind> link;
    std::optional<unsigned> port;
    std::optional<std::string> library;
};

// $XDG_CONFIG_HOME/cd64/cd64.ini, else ~/.config/cd64/cd64.ini; empty with
// neither set.
std::string defaults_path(const char* xdg_config_home, const char* home);

// Reads the file at path: none there is no error. False with why for a
// line that is not INI or a key or value it does not know.
bool read_defaults(const std::string& path, backup_defaults& defaults, std::string& why);

// The text of --help.
std::string backup_help_text();

// The card's addresses, the links, and the keys of cd64.ini.
extern const unsigned card_ports[4];
extern const backup_link_kind link_kinds[2];
extern const char* const defaults_keys[3];
std::string card_port_name(unsigned port);

// "0x300" to "0x330", as --port and cd64.ini take them.
std::optional<unsigned> card_port_named(const std::string& text);
std::optional<backup_link_kind> link_named(const std::string& text);
