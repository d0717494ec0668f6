// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/usage.h"

#include <cstdio>

#include "dialogue/command_table.h"

namespace {

constexpr const char* USAGE_HEADING = "\nUsage: CD64 <switches> <file> [patches]\n\n";
// Each line's switch stands in a column of its own, under the first's label.
constexpr const char* FIRST_LINE_LABEL = "switches:         ";
constexpr const char* LINE_INDENT = "                  ";

// The switches that change how a command runs, after the commands; "#"
// stands for a digit of the switch.
struct modifier_usage {
    const char* switch_text;
    const char* text;
};

constexpr modifier_usage modifier_lines[] = {
    {"-p#", "Port: 300, 310 (default), 320, 330"},
    {"-s", "Enable slow mode when saving"},
    {"-t", "Transfer rom only, don't execute"},
};

void print_line(const char* label, const char* switch_text, const char* suffix, const char* text) {
    char column[16];
    std::snprintf(column, sizeof column, "%s%s", switch_text, suffix);
    std::printf("%s%-11s%s\n", label, column, text);
}

} // namespace

void print_usage() {
    std::fputs(USAGE_HEADING, stdout);
    const char* label = FIRST_LINE_LABEL;
    for (const command_row& command : command_rows) {
        print_line(label, command.switch_text, "", command.usage);
        label = LINE_INDENT;
        if (command.mempak_usage)
            print_line(label, command.switch_text, "#", command.mempak_usage);
    }
    for (const modifier_usage& modifier : modifier_lines)
        print_line(label, modifier.switch_text, "", modifier.text);
}
