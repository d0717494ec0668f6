// SPDX-License-Identifier: GPL-3.0-or-later
// completion_tables TEMPLATE OUTPUT: writes the bash completion of cd64 and
// cd64-lpt, TEMPLATE with its line "@CD64_TABLES@" replaced by the lists it
// offers, taken from the programs' own tables at build time: the switches of
// each build, which of them name a command, which commands take a file and
// which take patches after it (the command table's families).

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "dialogue/command_table.h"
#include "job/help_and_version.h"
#include "job/job_state.h"
#include "job/link_variant.h"
#include "job/options.h"
#include "patch/patch_types.h"

namespace {

struct completed_build {
    const link_operations& link;
    // The parallel-port build refuses the card's addresses at set-up.
    bool offers_port_switches;
};

const completed_build completed_builds[] = {
    {.link = card_link_operations, .offers_port_switches = true},
    {.link = lpt_link_operations, .offers_port_switches = false},
};

// The switches whose option passes keep, as one bash word list.
template <typename Keep> std::string switches_where(Keep keep) {
    std::string words;
    for (int i = 0; i < option_count(); ++i)
        if (keep(i)) {
            if (!words.empty())
                words += ' ';
            words += option_text(i);
        }
    return words;
}

std::string tables() {
    std::ostringstream out;
    for (const completed_build& build : completed_builds)
        out << "_cd64_switches[" << build.link.program_name << "]='" << switches_where([&](int i) {
            return build.offers_port_switches || !option_chooses_port(i);
        }) << "'\n";
    out << "_cd64_commands_with_a_file='" << switches_where([](int i) {
        uint8_t code = option_command(i);
        return command_reads_file(code) || command_writes_file(code);
    }) << "'\n"
        << "_cd64_commands_without_a_file='" << switches_where([](int i) {
               uint8_t code = option_command(i);
               return code != CMD_NONE && !command_reads_file(code) && !command_writes_file(code);
           })
        << "'\n"
        << "_cd64_rom_commands='" << switches_where([](int i) {
               const command_row* command = find_command(option_command(i));
               return command && command->family == FAMILY_ROM;
           })
        << "'\n"
        << "_cd64_most_patches=" << MAX_PATCHES << "\n"
        << "_cd64_alone='" << HELP_SWITCH << " " << VERSION_SWITCH << "'\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: completion_tables TEMPLATE OUTPUT\n";
        return 1;
    }
    std::ifstream in(argv[1]);
    std::ostringstream text;
    bool replaced = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "@CD64_TABLES@") {
            text << tables();
            replaced = true;
        } else {
            text << line << "\n";
        }
    }
    if (!in.eof() || !replaced) {
        std::cerr << "completion_tables: " << argv[1]
                  << " cannot be read or has no @CD64_TABLES@\n";
        return 1;
    }
    std::ofstream out(argv[2]);
    out << text.str();
    out.close();
    if (!out) {
        std::cerr << "completion_tables: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
