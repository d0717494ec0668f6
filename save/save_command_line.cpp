// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/save_command_line.h"

// Parses cd64-save's arguments into a save_request and builds the help text from the same tables.
// parse_save_command_line finds the command, then pak's action, sorts the rest into options and
// operands, and last checks what the command requires. The tables of commands, actions and options
// serve the parser and save_help_text alike, so a row's name and help cannot drift apart, while
// save_command_takes decides which command accepts an option. A request may be half filled when
// parsing stops, so it counts only with save_parse::run.
const save_command_row save_commands[5] = {
    {save_command::info, "info", "[--json] FILE...",
     "what each file holds: kind, layout, byte order, notes, sections"},
    {save_command::convert, "convert", "[--from FORMAT] --to FORMAT [--kind KIND] [--force] IN OUT",
     "a save in another emulator's or device's file; OUT may be IN"},
    {save_command::split, "split", "[--all] [--layout LAYOUT] FILE.srm DIR",
     "each section of a RetroArch .srm in its own file, in cart order"},
    {save_command::merge, "merge",
     "--layout retroarch|retroarch-parallel [--eeprom F] [--pak1 F] ... [--sram F] [--flash F] OUT",
     "one RetroArch .srm from files in cart order"},
    {save_command::pak, "pak", "ACTION FILE ...", "a controller pak's notes: the actions below"},
};

// The last column is the exact number of operands the parser demands, FILE included: extract
// counts FILE, NOTE and OUT.note as 3. It has to agree with the synopsis, which is what the
// complaint about a wrong count shows. The name is what the user types, so the remove action is
// called delete.
const pak_action_row pak_actions[6] = {
    {pak_action::list, "list", "FILE", "each note, the free pages, the state of the tables", 1},
    {pak_action::extract, "extract", "FILE NOTE OUT.note", "one note in a .note file", 3},
    {pak_action::insert, "insert", "FILE IN.note", "a .note file's note into free pages", 2},
    {pak_action::remove, "delete", "FILE NOTE", "a note removed, its pages set free", 2},
    {pak_action::check, "check", "[--repair] FILE",
     "ID blocks, index tables, chains; --repair fixes what it can", 1},
    {pak_action::format, "format", "FILE", "an empty file system: every note gone", 1},
};

// Joined in table order; the empty string at the start tells the first name, which gets no comma.
std::string save_format_names() {
    std::string names;
    for (const auto& row : save_formats)
        names += std::string(names.empty() ? "" : ", ") + row.name;
    return names;
}

std::string save_kind_names() {
    std::string names;
    for (const auto& row : n64_save_kinds)
        names += std::string(names.empty() ? "" : ", ") + row.name;
    return names;
}

// Built on the first call, since the rows for the parts are made from save_parts at run time. The
// list is not changed afterwards, so the pointers option_named hands out stay valid.
const std::vector<save_option_row>& save_options() {
    static const std::vector<save_option_row> rows = [] {
        std::vector<save_option_row> list = {
            {save_option::json, "--json", nullptr, "info: one JSON object a line per file"},
            {save_option::from, "--from", "FORMAT", "convert: IN's format, where info is unsure"},
            {save_option::to, "--to", "FORMAT", "convert: OUT's format"},
            {save_option::kind, "--kind", "KIND",
             "convert: the save's kind, where size and content leave it open"},
            {save_option::force, "--force", nullptr,
             "convert: drop bytes OUT's format cannot hold"},
            {save_option::all, "--all", nullptr, "split: every section, blank ones too"},
            {save_option::layout, "--layout", "retroarch|retroarch-parallel",
             "merge, split: the core whose .srm it is"},
        };
        // These rows share save_option::part and are told apart by their last field, which the
        // parser uses as the index into request.parts.
        for (const auto& part : save_parts)
            list.push_back({save_option::part, std::string("--") + part.name, "FILE",
                            std::string("merge: the ") + n64_save_kind_info(part.kind).memory +
                                " in cart order",
                            part.part});
        list.push_back({save_option::repair, "--repair", nullptr,
                        "pak check: fix what can be fixed without guessing"});
        list.push_back({save_option::help, "--help", nullptr, "this text"});
        list.push_back(
            {save_option::version, "--version", nullptr, "the program's name and version"});
        return list;
    }();
    return rows;
}

// Speaks of commands only: --repair is accepted for pak as a whole here, and the parser narrows it
// to the check action.
bool save_command_takes(save_command command, save_option option) {
    switch (option) {
    case save_option::json:
        return command == save_command::info;
    case save_option::from:
    case save_option::to:
    case save_option::kind:
    case save_option::force:
        return command == save_command::convert;
    case save_option::all:
        return command == save_command::split;
    case save_option::layout:
        return command == save_command::merge || command == save_command::split;
    case save_option::part:
        return command == save_command::merge;
    case save_option::repair:
        return command == save_command::pak;
    // The parser answers --help before it asks here. --version counts only as the sole argument,
    // so after a command it is refused like an unknown option.
    case save_option::help:
    case save_option::version:
        return false;
    }
    return false;
}

namespace {

// Names must match in full. There are no shortened forms, and "--to=X" is looked up as one name
// and not found.
const save_option_row* option_named(const std::string& name) {
    for (const auto& row : save_options())
        if (name == row.name)
            return &row;
    return nullptr;
}

// option serves only the message, so --from and --to share the check. into is overwritten even by
// an unknown name and is then empty.
bool format_value(const std::string& option, const std::string& value,
                  std::optional<save_format>& into, std::string& why) {
    into = save_format_named(value);
    if (!into)
        why = option + " takes " + save_format_names() + ", not '" + value + "'";
    return into.has_value();
}

} // namespace

save_parse parse_save_command_line(const std::vector<std::string>& args, save_request& request,
                                   std::string& why) {
    // Nothing of an earlier parse may remain, since the options below only add to the request.
    request = save_request{};
    // Both count only when they stand alone: in "--help info" the first word is looked up as a
    // command and refused.
    if (args.size() == 1 && args[0] == "--help")
        return save_parse::help;
    if (args.size() == 1 && args[0] == "--version")
        return save_parse::version;
    if (args.empty()) {
        why = "say what to do";
        return save_parse::bad;
    }
    const save_command_row* chosen = nullptr;
    for (const auto& row : save_commands)
        if (args[0] == row.name)
            chosen = &row;
    if (!chosen) {
        why = "'" + args[0] + "' is no command";
        return save_parse::bad;
    }
    request.command = chosen->command;
    // The words that complaints begin with; for pak the action is added below, as in "pak
    // extract".
    std::string said = chosen->name;
    size_t at = 1;
    const pak_action_row* action = nullptr;
    if (request.command == save_command::pak) {
        // Tested before the actions, or "pak --help" would be refused as an unknown action.
        if (at < args.size() && args[at] == "--help")
            return save_parse::help;
        if (at < args.size())
            for (const auto& row : pak_actions)
                if (args[at] == row.name)
                    action = &row;
        if (!action) {
            std::string names;
            for (const auto& row : pak_actions)
                names += std::string(names.empty() ? "" : ", ") + row.name;
            why = at < args.size() ? "pak has no action '" + args[at] + "' (" + names + ")"
                                   : "pak needs an action: " + names;
            return save_parse::bad;
        }
        request.action = action->action;
        said += std::string(" ") + action->name;
        ++at;
    }
    bool options_end = false;
    for (; at < args.size(); ++at) {
        const std::string& arg = args[at];
        // A lone "-" is too short for an option and counts as an operand, as does everything after
        // "--". Options and operands may be mixed: "IN --to X OUT" leaves IN and OUT as operands.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            request.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        // Wins over whatever follows it, but a mistake earlier on the line is reported first.
        if (arg == "--help")
            return save_parse::help;
        const save_option_row* option = option_named(arg);
        // option is null for an unknown name, so it is tested first. The action matters for
        // --repair alone, which save_command_takes lets through only for pak, where the action has
        // been set.
        bool taken = option && save_command_takes(request.command, option->option) &&
                     (option->option != save_option::repair || request.action == pak_action::check);
        if (!taken) {
            why = said + " takes no option " + arg;
            return save_parse::bad;
        }
        std::string value;
        if (option->argument) {
            if (at + 1 >= args.size()) {
                why = arg + " needs " + option->argument;
                return save_parse::bad;
            }
            // The next argument is taken whatever it looks like: in "--to --force" the format is
            // "--force", which is then refused. Stepping at keeps the value from being read again
            // as an operand.
            value = args[++at];
        }
        // An option given twice is no error; the later value replaces the earlier.
        switch (option->option) {
        case save_option::json:
            request.json = true;
            break;
        case save_option::from:
            if (!format_value(arg, value, request.from, why))
                return save_parse::bad;
            break;
        case save_option::to:
            if (!format_value(arg, value, request.to, why))
                return save_parse::bad;
            break;
        case save_option::kind:
            request.kind = n64_save_kind_named(value);
            if (!request.kind) {
                why = "--kind takes " + save_kind_names() + ", not '" + value + "'";
                return save_parse::bad;
            }
            break;
        case save_option::force:
            request.force = true;
            break;
        case save_option::all:
            request.all = true;
            break;
        case save_option::layout:
            request.layout = save_format_named(value);
            // The name must be a known format and also one with an .srm layout. The first test
            // keeps an empty optional from being dereferenced, and the reset keeps a refused
            // format out of the request.
            if (!request.layout || !srm_layout_of(*request.layout)) {
                request.layout.reset();
                why = "--layout takes retroarch or retroarch-parallel, not '" + value + "'";
                return save_parse::bad;
            }
            break;
        case save_option::part:
            // Each part named in save_parts needs its place in this array.
            request.parts[static_cast<size_t>(option->part)] = value;
            break;
        case save_option::repair:
            request.repair = true;
            break;
        case save_option::help:
        case save_option::version:
            break;
        }
    }
    // Checked only after the loop, because a required option may come after the operands.
    size_t operands = request.operands.size();
    switch (request.command) {
    case save_command::info:
        if (operands == 0) {
            why = "info needs at least one FILE";
            return save_parse::bad;
        }
        break;
    case save_command::convert:
        // Tested before the count of files, so a line that lacks both is told of --to first.
        if (!request.to) {
            why = "convert needs --to FORMAT (" + save_format_names() + ")";
            return save_parse::bad;
        }
        if (operands != 2) {
            why = "convert takes two files, IN and OUT";
            return save_parse::bad;
        }
        break;
    // --layout may be left out here, whereas merge insists on it.
    case save_command::split:
        if (operands != 2) {
            why = "split takes an .srm and a folder";
            return save_parse::bad;
        }
        break;
    case save_command::merge:
        if (!request.layout) {
            why = "merge needs --layout retroarch or --layout retroarch-parallel";
            return save_parse::bad;
        }
        if (operands != 1) {
            why = "merge takes one file to write, OUT";
            return save_parse::bad;
        }
        break;
    case save_command::pak:
        // action is not null for pak: the parser has returned already if no action matched.
        if (operands != action->operands) {
            why = said + " takes " + action->synopsis;
            return save_parse::bad;
        }
        break;
    }
    return save_parse::run;
}

namespace {

// A name that fills the column or overruns it still gets one space, so it cannot run into the help
// beside it. At width 24, "info" gets 20 spaces and a name of 30 characters gets 1.
std::string padded(const std::string& name, size_t width) {
    return name + std::string(name.size() < width ? width - name.size() : 1, ' ');
}

} // namespace

std::string save_help_text() {
    std::string text;
    // The indent of the later lines is as wide as "usage: ", seven characters, so the commands
    // line up.
    for (size_t i = 0; i < std::size(save_commands); ++i)
        text += std::string(i ? "       " : "usage: ") + "cd64-save " + save_commands[i].name +
                " " + save_commands[i].synopsis + "\n";
    text += "       cd64-save --help | --version\n\ncommands:\n";
    for (const auto& row : save_commands)
        text += padded(row.name, 24) + row.help + "\n";
    // This list has a column of 32, not 24, as it holds the operands too: "pak extract FILE NOTE
    // OUT.note" is 30 characters.
    text += "\npak actions:\n";
    for (const auto& row : pak_actions)
        text += padded(std::string("pak ") + row.name + " " + row.synopsis, 32) + row.help + "\n";
    text += "\noptions:\n";
    // The option with its argument shares one column. "--layout retroarch|retroarch-parallel" is
    // 37 characters, more than 24, so its help follows after a single space.
    for (const auto& row : save_options())
        text += padded(row.name + (row.argument ? std::string(" ") + row.argument : ""), 24) +
                row.help + "\n";
    text += "\nformats:\n";
    for (const auto& row : save_formats)
        text += padded(row.name, 24) + row.help + "\n";
    text += "\nkinds: " + save_kind_names() +
            "\nExit status: 0 on success, 1 for bad input, a refused conversion or a pak that "
            "fails check.\nSee cd64-save(1).\n";
    return text;
}
