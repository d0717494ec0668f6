// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/backup_command_line.h"

#include "rom/rom_dat.h"

#include <ini.h>

#include <cstdio>
#include <cstring>
#include <sstream>

// Turns argument strings into a backup_request, cd64.ini into backup_defaults, and the same tables
// into the help text. parse_backup_command_line settles the subcommand first, then looks each
// option up in backup_options, checks that the subcommand takes it and hands its value to
// take_value, which stores it in the request. read_defaults has inih call take_default for each
// key. Both paths convert text through link_named and card_port_named, so an option and its ini
// key accept the same spellings. Nothing here merges defaults into a request; failures come back
// as a result plus a sentence in why.
const backup_subcommand_row backup_subcommands[4] = {
    {backup_subcommand::save, "save", "",
     "dump the cartridge, read its save (and --paks), store them in the library"},
    {backup_subcommand::restore, "restore", "GAME",
     "back the current save up, write a kept version, read it back"},
    {backup_subcommand::list, "list", "[GAME]", "every game, its ROM, save kind and versions"},
    {backup_subcommand::check, "check", "",
     "re-hash every file against its manifest: missing, changed, unlisted"},
};

// taken_by decides which subcommands accept an option, and a null value text marks a switch, for
// which the parser neither accepts "=" nor consumes the next argument. A new row also needs its
// case in take_value.
const backup_option_row backup_options[10] = {
    {backup_option::library, "--library", "DIR", for_save | for_restore | for_list | for_check,
     "the library folder (default ~/N64)"},
    {backup_option::save, "--save", "KIND", for_save,
     "the cartridge's save: eeprom4k, eeprom16k, sram, sram768, flash or none"},
    {backup_option::paks, "--paks", "LIST", for_save, "controller paks to save too, e.g. 1,2"},
    {backup_option::tries, "--tries", "N", for_save,
     "dumps at most until two agree (default 3, 2 to 20)"},
    {backup_option::json, "--json", nullptr, for_save | for_list | for_check,
     "the summary as one JSON object"},
    {backup_option::link, "--link", "LINK", for_save | for_restore,
     "card (cd64, the default) or lpt (cd64-lpt)"},
    {backup_option::port, "--port", "ADDR", for_save | for_restore,
     "the card's address: 0x300, 0x310, 0x320 or 0x330"},
    {backup_option::catalog, "--catalog", "FILE", for_save,
     "the catalogue of known dumps (else $CD64_ROM_CATALOG, else Debian's)"},
    {backup_option::version, "--version", "TIME", for_restore,
     "the version to restore: its time, or latest (the default)"},
    {backup_option::pak, "--pak", "N", for_restore, "restore controller pak N (1 to 4)"},
};

const unsigned card_ports[4] = {0x300, 0x310, 0x320, 0x330};
const backup_link_kind link_kinds[2] = {backup_link_kind::card, backup_link_kind::lpt};
// These names feed the help and the unknown-key message, while take_default compares against its
// own literals, so a new key has to be added in both places.
const char* const defaults_keys[3] = {"link", "port", "library"};

// Controller paks are left out because --paks selects them. "none" goes last, so that joined()
// ends the list with "or none".
std::vector<std::string> save_choice_names() {
    std::vector<std::string> names;
    for (const auto& row : n64_save_kinds)
        if (row.kind != n64_save_kind::controller_pak)
            names.push_back(row.name);
    names.push_back(no_save_name);
    return names;
}

// Eight bytes hold "0x", five hex digits and the terminator; the ports in card_ports need three
// digits. snprintf would cut a longer number short rather than overrun the buffer.
std::string card_port_name(unsigned port) {
    char name[8];
    std::snprintf(name, sizeof name, "0x%x", port);
    return name;
}

// Compares with the formatted spelling instead of parsing a number, so "0x300" is accepted while
// "300", "0X300" and "768" are not.
std::optional<unsigned> card_port_named(const std::string& text) {
    for (unsigned port : card_ports)
        if (text == card_port_name(port))
            return port;
    return std::nullopt;
}

std::optional<backup_link_kind> link_named(const std::string& text) {
    for (backup_link_kind link : link_kinds)
        if (text == link_kind_name(link))
            return link;
    return std::nullopt;
}

namespace {

// Three names a, b, c become "a, b or c". The first position is tested before the last, so a
// single name gets no separator, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names, const char* last = " or ") {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
    return out;
}

std::string port_choices() {
    std::vector<std::string> names;
    for (unsigned port : card_ports)
        names.push_back(card_port_name(port));
    return joined(names);
}

std::string link_choices() {
    std::vector<std::string> names;
    for (backup_link_kind link : link_kinds)
        names.push_back(link_kind_name(link));
    return joined(names);
}

std::string subcommand_choices() {
    std::vector<std::string> names;
    for (const auto& row : backup_subcommands)
        names.push_back(row.name);
    return joined(names);
}

// Passing ", " as the last separator gives a plain list of keys instead of a choice ending in
// "or".
std::string key_choices() {
    return joined(std::vector<std::string>(std::begin(defaults_keys), std::end(defaults_keys)),
                  ", ");
}

// Needs the whole name, so abbreviations are not recognised. The pointer is into the constant
// table and stays valid; null means there is no such option.
const backup_option_row* option_named(const std::string& name) {
    for (const auto& row : backup_options)
        if (name == row.name)
            return &row;
    return nullptr;
}

// Maps the subcommand to its bit in taken_by. The final 0 shares no bit with any mask, so a value
// outside the enumeration would take no option.
unsigned subcommand_bit(backup_subcommand subcommand) {
    switch (subcommand) {
    case backup_subcommand::save:
        return for_save;
    case backup_subcommand::restore:
        return for_restore;
    case backup_subcommand::list:
        return for_list;
    case backup_subcommand::check:
        return for_check;
    }
    return 0;
}

// Accepts plain digits within low to high, both included. The limit of three characters keeps the
// value at 999 or less, so the sum cannot overflow; signs and spaces are refused, while leading
// zeros pass, so "02" is 2.
std::optional<int> number_in(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// Stores one option that the parser has already found to belong to the subcommand. Repeating an
// option replaces the earlier value, except for --catalog. After a failure the request may be
// partly changed, as when --paks has already been cleared, so it is meaningful only when parsing
// ends in run.
bool take_value(const backup_option_row& row, const std::string& value, backup_request& r,
                std::string& why) {
    switch (row.option) {
    case backup_option::library:
        if (value.empty()) {
            why = "--library needs a folder";
            return false;
        }
        r.library = value;
        return true;
    case backup_option::save: {
        // An engaged save_choice with no kind inside records an explicit "none", which stays
        // distinct from r.save being unset because --save was not given.
        if (value == no_save_name) {
            r.save = save_choice{std::nullopt};
            return true;
        }
        auto kind = n64_save_kind_named(value);
        // A controller pak has a row among the save kinds, so its name can be found here, but it
        // is not a cartridge memory and has to be refused separately.
        if (!kind || *kind == n64_save_kind::controller_pak) {
            why = "--save " + value + ": not a save kind; choose " + joined(save_choice_names());
            return false;
        }
        r.save = save_choice{kind};
        return true;
    }
    case backup_option::paks: {
        // Cleared first so that a second --paks replaces the first list instead of adding to it.
        r.paks.clear();
        std::stringstream list(value);
        std::string item;
        while (std::getline(list, item, ',')) {
            auto pak = number_in(item, 1, 4);
            if (!pak) {
                why = "--paks " + value + ": name controller paks 1 to 4, e.g. 1,2";
                return false;
            }
            // Repeated paks are dropped and the order of first mention is kept: "2,1,2" gives 2,
            // 1.
            bool seen = false;
            for (int p : r.paks)
                seen = seen || p == *pak;
            if (!seen)
                r.paks.push_back(*pak);
        }
        // getline yields no item after a final comma, so "1," would otherwise pass as 1; an empty
        // item in the middle, as in "1,,2", is already refused by number_in. An empty value leaves
        // paks empty, and testing that first keeps back() from being called on an empty string.
        if (r.paks.empty() || value.back() == ',') {
            why = "--paks " + value + ": name controller paks 1 to 4, e.g. 1,2";
            return false;
        }
        return true;
    }
    case backup_option::tries: {
        auto tries = number_in(value, 2, 20);
        if (!tries) {
            why = "--tries " + value + ": a number of dumps from 2 to 20";
            return false;
        }
        r.tries = *tries;
        return true;
    }
    case backup_option::link: {
        auto link = link_named(value);
        if (!link) {
            why = "--link " + value + ": choose " + link_choices();
            return false;
        }
        r.link = link;
        return true;
    }
    case backup_option::port: {
        auto port = card_port_named(value);
        if (!port) {
            why = "--port " + value + ": choose " + port_choices();
            return false;
        }
        r.port = port;
        return true;
    }
    case backup_option::catalog: {
        // One of each kind, as cd64-rom takes them: the emulator's catalogue
        // and a DAT.
        std::optional<std::string>& named = names_a_dat(value) ? r.dat : r.catalog;
        // The reference is bound to the field for this kind of file, so the test and the
        // assignment below act on the same one. One emulator catalogue and one DAT may both be
        // given; a second of either kind is refused instead of replacing the first.
        if (named) {
            why = "--catalog names one catalogue of each kind: " + *named + " and " + value +
                  " are both " + (names_a_dat(value) ? "DAT files" : "emulator catalogues");
            return false;
        }
        named = value;
        return true;
    }
    case backup_option::version:
        if (value.empty()) {
            why = "--version needs a time, or latest";
            return false;
        }
        r.version = value;
        return true;
    case backup_option::pak: {
        auto pak = number_in(value, 1, 4);
        if (!pak) {
            why = "--pak " + value + ": a controller pak, 1 to 4";
            return false;
        }
        r.pak = pak;
        return true;
    }
    case backup_option::json:
        r.json = true;
        return true;
    }
    return false;
}

} // namespace

parse_outcome parse_backup_command_line(const std::vector<std::string>& args, backup_request& r,
                                        std::string& why) {
    // Recognised only as the sole argument: "save --help" reaches the option loop and is refused,
    // because the table has no such row.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        return parse_outcome::help;
    // Alone, --version asks for the program's version; after restore it is the option that names a
    // save version.
    if (args.size() == 1 && args[0] == "--version")
        return parse_outcome::version;
    if (args.empty()) {
        why = "name a subcommand: " + subcommand_choices() + " (cd64-backup --help)";
        return parse_outcome::refused;
    }
    // The subcommand has to be the first argument, because the check of each option below depends
    // on r.subcommand.
    bool found = false;
    for (const auto& row : backup_subcommands)
        if (args[0] == row.name) {
            r.subcommand = row.subcommand;
            found = true;
        }
    if (!found) {
        why = args[0] + ": not a subcommand; name " + subcommand_choices();
        return parse_outcome::refused;
    }
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A bare "--" is too short to be an option and falls through to the operand test, which
        // refuses it for its leading dash, as it does "-h".
        if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
            // Only the first "=" splits, so a value may contain others. Without one, equals is
            // npos and substr returns the whole argument as the name.
            size_t equals = arg.find('=');
            std::string name = arg.substr(0, equals);
            const backup_option_row* row = option_named(name);
            if (!row || !(row->taken_by & subcommand_bit(r.subcommand))) {
                why = name + ": not an option of " + args[0] + " (cd64-backup --help)";
                return parse_outcome::refused;
            }
            std::string value;
            if (row->value) {
                if (equals != std::string::npos) {
                    value = arg.substr(equals + 1);
                } else if (i + 1 < args.size()) {
                    // The next argument is taken as the value whatever it looks like: in
                    // "--library --json" the folder is "--json". The increment keeps the loop from
                    // reading it again.
                    value = args[++i];
                } else {
                    why = name + " needs " + row->value;
                    return parse_outcome::refused;
                }
            } else if (equals != std::string::npos) {
                why = name + " takes no value";
                return parse_outcome::refused;
            }
            if (!take_value(*row, value, r, why))
                return parse_outcome::refused;
            continue;
        }
        bool takes_game =
            r.subcommand == backup_subcommand::restore || r.subcommand == backup_subcommand::list;
        // Testing for an empty argument first keeps front() valid. A second game is refused
        // because r.game is already set.
        if (arg.empty() || arg.front() == '-' || !takes_game || r.game) {
            why = arg + ": not an argument of " + args[0] + " (cd64-backup --help)";
            return parse_outcome::refused;
        }
        r.game = arg;
    }
    // Checked after the loop because GAME may stand after the options. run_restore relies on this
    // when it dereferences request.game.
    if (r.subcommand == backup_subcommand::restore && !r.game) {
        why = "restore needs the game: its folder's name in the library, or the start of it";
        return parse_outcome::refused;
    }
    // Also left until both options could have been read, in either order. An unset link compares
    // unequal to lpt, so this covers only a link named on the command line.
    if (r.link == backup_link_kind::lpt && r.port) {
        why = "--port is the card's address; the parallel port is always 0x378";
        return parse_outcome::refused;
    }
    return parse_outcome::run;
}

// A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME. The empty result is what
// read_defaults takes to mean there is no file to read.
std::string defaults_path(const char* xdg_config_home, const char* home) {
    if (xdg_config_home && *xdg_config_home == '/')
        return std::string(xdg_config_home) + "/cd64/cd64.ini";
    if (home && *home)
        return std::string(home) + "/.config/cd64/cd64.ini";
    return {};
}

namespace {

// inih hands its callback a single user pointer, so the destination and the reason for a refusal
// travel together.
struct defaults_reading {
    backup_defaults* defaults;
    std::string why;
};

// Called by inih for each name and value: returning nonzero accepts the line, 0 marks it as an
// error.
int take_default(void* user, const char* section, const char* name, const char* value) {
    auto* reading = static_cast<defaults_reading*>(user);
    // Other programs of the suite may keep their own sections here.
    if (section && *section && std::strcmp(section, "cd64-backup") != 0)
        return 1;
    std::string key = name, text = value ? value : "";
    if (key == "link") {
        reading->defaults->link = link_named(text);
        if (!reading->defaults->link) {
            reading->why = "link = " + text + ": choose " + link_choices();
            return 0;
        }
    } else if (key == "port") {
        reading->defaults->port = card_port_named(text);
        if (!reading->defaults->port) {
            reading->why = "port = " + text + ": choose " + port_choices();
            return 0;
        }
    } else if (key == "library") {
        if (text.empty()) {
            reading->why = "library = needs a folder";
            return 0;
        }
        reading->defaults->library = text;
    } else {
        reading->why = key + ": not a key cd64-backup knows (" + key_choices() + ")";
        return 0;
    }
    return 1;
}

} // namespace

// An empty path or a file that cannot be opened leaves defaults untouched and counts as success.
// When it returns false, keys accepted from other lines may already be stored in defaults.
bool read_defaults(const std::string& path, backup_defaults& defaults, std::string& why) {
    if (path.empty())
        return true;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return true;
    defaults_reading reading{&defaults, {}};
    // The result is 0 on success, or the number of the first line in error.
    int line = ini_parse_file(file, take_default, &reading);
    std::fclose(file);
    if (line != 0) {
        // An empty reading.why means that take_default refused nothing, so the line failed in
        // inih's own parsing.
        why = path + " line " + std::to_string(line) + ": " +
              (reading.why.empty() ? std::string("not an INI line") : reading.why);
        return false;
    }
    return true;
}

std::string backup_help_text() {
    std::string text = "Usage: cd64-backup SUBCOMMAND [OPTIONS]\n\nSubcommands:\n";
    // Pads to width and then adds one more space, so an entry longer than its column still stands
    // apart from its help. "restore GAME" has 12 characters and gets four blanks plus that one.
    auto padded = [](std::string s, size_t width) {
        if (s.size() < width)
            s.append(width - s.size(), ' ');
        return s + " ";
    };
    for (const auto& row : backup_subcommands)
        text += "  " +
                padded(std::string(row.name) + (*row.operands ? " " : "") + row.operands, 16) +
                row.help + "\n";
    text += "\nOptions:\n";
    for (const auto& row : backup_options)
        text +=
            "  " +
            padded(std::string(row.name) + (row.value ? std::string(" ") + row.value : ""), 16) +
            row.help + "\n";
    text += "\nDefaults for --link, --port and --library may be kept in "
            "$XDG_CONFIG_HOME/cd64/cd64.ini\n(keys " +
            key_choices() +
            "); the command line wins. "
            "CD64_IO chooses the driver,\nas for cd64. See cd64-backup(1).\n";
    text += std::string("A DAT (No-Intro's names) from --catalog FILE.dat, else $") + dat_variable +
            ": the name it gives\na dump is its game folder's.\n";
    return text;
}
