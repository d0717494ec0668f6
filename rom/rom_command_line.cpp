// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/rom_command_line.h"

#include "rom/rom_catalogue.h"
#include "rom/rom_dat.h"

// Turns the program's arguments into a rom_request, or into a one-line reason for refusing them,
// and builds the help text. Both jobs read the same two tables, so a command or option is spelled,
// listed and named in messages from one row. Parsing settles the command first, because takes()
// judges each later option against it. What a command needs as a whole is checked after the last
// argument, so options and files may come in either order.
const rom_subcommand_row rom_subcommands[3] = {
    {rom_subcommand::info, "info", "[--json] [--catalog FILE] FILE...",
     "what each image is, its check, digests and save"},
    {rom_subcommand::verify, "verify", "[--catalog FILE] FILE...",
     "status 0 only for whole, known-good dumps"},
    {rom_subcommand::convert, "convert", "--to z64|v64|n64 [--trim] IN OUT",
     "IN in another byte order, safely; OUT may be IN"},
};

// A row's argument does double duty: when it is not null the parser consumes the next word as the
// value, and the help and the "needs" message show it as the placeholder.
const rom_option_row rom_options[6] = {
    {rom_option::json, "--json", nullptr, "info: one JSON object a line per file"},
    {rom_option::catalog, "--catalog", "FILE",
     "the catalogue of known dumps; FILE.dat: a DAT of their names"},
    {rom_option::to, "--to", "z64|v64|n64", "convert: native, byte-swapped or little-endian"},
    {rom_option::trim, "--trim", nullptr, "convert: cut an overdump's tail"},
    {rom_option::help, "--help", nullptr, "this text"},
    {rom_option::version, "--version", nullptr, "the program's name and version"},
};

namespace {

// Which subcommand takes which option.
bool takes(rom_subcommand subcommand, rom_option option) {
    // --help and --version belong to no command, so they get false here; the parser therefore
    // handles --help before it asks.
    switch (option) {
    case rom_option::json:
        return subcommand == rom_subcommand::info;
    case rom_option::catalog:
        return subcommand != rom_subcommand::convert;
    case rom_option::to:
    case rom_option::trim:
        return subcommand == rom_subcommand::convert;
    default:
        return false;
    }
}

// "info, verify or convert", from the table.
std::string subcommand_choices() {
    std::string text;
    for (size_t i = 0; i < std::size(rom_subcommands); ++i)
        text += std::string(i == 0                               ? ""
                            : i + 1 < std::size(rom_subcommands) ? ", "
                                                                 : " or ") +
                rom_subcommands[i].name;
    return text;
}

// "convert": the subcommands that take option, from the table.
std::string takers_of(rom_option option) {
    // The separator depends on whether a name was already written, not on the row: --catalog gives
    // "info and verify", while --to gives plain "convert" although that is the third row.
    std::string text;
    for (const auto& row : rom_subcommands)
        if (takes(row.subcommand, option))
            text += std::string(text.empty() ? "" : " and ") + row.name;
    return text;
}

// Only the whole word matches, so "--to=z64" finds nothing. The pointer is into the static table
// and stays valid after the call.
const rom_option_row* option_named(const std::string& name) {
    for (const auto& row : rom_options)
        if (name == row.name)
            return &row;
    return nullptr;
}

} // namespace

rom_parse parse_rom_command_line(const std::vector<std::string>& args, rom_request& request,
                                 std::string& why) {
    // Clears what an earlier call left; an old catalog would otherwise make the first --catalog
    // look like a second. After a bad result the request may be partly filled.
    request = rom_request{};
    if (args.size() == 1 && args[0] == "--help")
        return rom_parse::help;
    if (args.size() == 1 && args[0] == "--version")
        return rom_parse::version;
    if (args.empty()) {
        why = "say what to do: " + subcommand_choices();
        return rom_parse::bad;
    }
    const rom_subcommand_row* chosen = nullptr;
    for (const auto& row : rom_subcommands)
        if (args[0] == row.name)
            chosen = &row;
    // The order of these tests matters: --help and --version are also rows of rom_options, so they
    // must be met before option_named. A lone "-" is too short for an option and is reported as an
    // unknown command.
    if (!chosen) {
        if (args[0] == "--help" || args[0] == "--version")
            why = args[0] + " stands alone, with nothing after it";
        else if (option_named(args[0]))
            why = args[0] + " comes after the command (" + subcommand_choices() + ")";
        else if (args[0].size() > 1 && args[0][0] == '-')
            why = "there is no option " + args[0] + ": say " + subcommand_choices() + ", or --help";
        else
            why = "'" + args[0] + "' is not a command: say " + subcommand_choices();
        return rom_parse::bad;
    }
    request.subcommand = chosen->subcommand;
    bool options_end = false;
    for (size_t at = 1; at < args.size(); ++at) {
        const std::string& arg = args[at];
        // After "--" every word is a file, even "--json". Before it, an empty word and a lone "-"
        // are files too.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            request.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        // Wins over whatever the command still lacks, but a mistake in an earlier argument has
        // already returned bad.
        if (arg == "--help")
            return rom_parse::help;
        const rom_option_row* option = option_named(arg);
        if (!option) {
            why = "there is no option " + arg;
            return rom_parse::bad;
        }
        if (!takes(request.subcommand, option->option)) {
            why = std::string(chosen->name) + " does not take " + arg + ", which is for " +
                  takers_of(option->option);
            return rom_parse::bad;
        }
        std::string value;
        if (option->argument) {
            if (at + 1 >= args.size()) {
                why = arg + " needs " + option->argument + " after it";
                return rom_parse::bad;
            }
            // The next word is taken whatever it looks like, so "--catalog --json" names a
            // catalogue "--json". Advancing at keeps the loop from reading the value again as a
            // file or option.
            value = args[++at];
        }
        switch (option->option) {
        case rom_option::json:
            request.json = true;
            break;
        case rom_option::catalog: {
            // One of each kind: the emulator's catalogue and a DAT.
            std::optional<std::string>& named = names_a_dat(value) ? request.dat : request.catalog;
            // The reference picks the slot by the kind of name, so one DAT and one emulator
            // catalogue can stand together, and only a second of the same kind is refused.
            if (named) {
                why = "--catalog names one catalogue of each kind: " + *named + " and " + value +
                      " are both " + (names_a_dat(value) ? "DAT files" : "emulator catalogues");
                return rom_parse::bad;
            }
            named = value;
            break;
        }
        case rom_option::to:
            // A repeated --to replaces the earlier one, unlike --catalog. An unknown name leaves
            // the optional empty.
            request.to = n64_byte_order_named(value);
            if (!request.to) {
                why = "--to takes z64, v64 or n64, not '" + value + "'";
                return rom_parse::bad;
            }
            break;
        case rom_option::trim:
            request.trim = true;
            break;
        default:
            break;
        }
    }
    // convert_image dereferences to and indexes files[0] and files[1] without checking, so these
    // two tests are its preconditions.
    if (request.subcommand == rom_subcommand::convert) {
        if (!request.to) {
            why = "convert needs --to z64, v64 or n64";
            return rom_parse::bad;
        }
        if (request.files.size() != 2) {
            why = "convert takes two files, IN and OUT";
            return rom_parse::bad;
        }
    } else if (request.files.empty()) {
        why = std::string(chosen->name) + " needs at least one FILE";
        return rom_parse::bad;
    }
    return rom_parse::run;
}

std::string rom_help_text() {
    std::string text;
    for (size_t i = 0; i < std::size(rom_subcommands); ++i)
        text += std::string(i ? "       " : "usage: ") + "cd64-rom " + rom_subcommands[i].name +
                " " + rom_subcommands[i].synopsis + "\n";
    text += "       cd64-rom --help | --version\n\ncommands:\n";
    for (const auto& row : rom_subcommands) {
        std::string name = row.name;
        // Pads to column 20: "convert" gets 13 spaces. The subtraction is unsigned, so a command's
        // name must not exceed 20 characters.
        text += name + std::string(20 - name.size(), ' ') + row.help + "\n";
    }
    text += "\noptions:\n";
    for (const auto& row : rom_options) {
        std::string name =
            std::string(row.name) + (row.argument ? std::string(" ") + row.argument : "");
        // "--to z64|v64|n64" is 16 characters and gets 4 spaces; a name of 20 or more gets one
        // space and pushes its help to the right.
        text += name + std::string(name.size() < 20 ? 20 - name.size() : 1, ' ') + row.help + "\n";
    }
    // The first piece is made a std::string because two plain character pointers cannot be joined
    // with +.
    text += std::string("\nThe catalogue is read from --catalog FILE, else $") +
            catalogue_variable + ", else\n" + default_catalogue_path +
            " (Debian's mupen64plus-data).\nA DAT (No-Intro's names) from --catalog FILE.dat, "
            "else $" +
            dat_variable +
            ".\nExit status: 0 on success, 1 for bad input or a "
            "failed check.\nSee cd64-rom(1).\n";
    return text;
}
