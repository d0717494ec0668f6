// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/ignored_switch_notice.h"

#include <cstdio>
#include <cstring>

#include "dialogue/command_table.h"
#include "job/job_state.h"
#include "job/options.h"

namespace {

constexpr const char* NOT_USED = "not used by this command";
constexpr const char* AFTER_FILE = "after the file name";
constexpr const char* ANOTHER_COMMAND = "another command follows";

// What the notice needs to know of the run's command line.
struct typed_line {
    char** argv;
    int file_index;
    const command_row* command; // the one the run carries out
    int counted_mempak_switch;  // the index of the numbered switch whose mempak is sent; 0: none
};

// A command switch before the file whose command a later one replaced. The
// last numbered mempak switch still counts when the command that runs sends
// a mempak number: "-loadmem2 -savemem" saves mempak 2.
bool replaced_command(const typed_line& line, int index) {
    uint8_t pak = MEMPAK_NUMBER_NONE;
    const char* argument = line.argv[index];
    if (!find_command_switch(argument, &pak) || std::strcmp(argument, command_switch()) == 0)
        return false;
    return index != line.counted_mempak_switch;
}

// Why the argument at index does nothing, or null when it counts.
const char* reason_ignored(const typed_line& line, int index) {
    const char* argument = line.argv[index];
    if (index < line.file_index) {
        if (std::strcmp(argument, "-s") == 0)
            return line.command->slow_mode_applies ? nullptr : NOT_USED;
        if (std::strcmp(argument, "-t") == 0)
            return line.command->transfer_only_applies ? nullptr : NOT_USED;
        return replaced_command(line, index) ? ANOTHER_COMMAND : nullptr;
    }
    // Only a ROM takes words after its file: its patches.
    if (index > line.file_index && line.command->family != FAMILY_ROM)
        return AFTER_FILE;
    return nullptr;
}

bool named_before(const typed_line& line, int index, const char* reason) {
    for (int earlier = 1; earlier < index; ++earlier)
        if (reason_ignored(line, earlier) == reason &&
            std::strcmp(line.argv[earlier], line.argv[index]) == 0)
            return true;
    return false;
}

int counted_mempak_switch(const command_row& command, char** argv, int file_index) {
    if (!names_mempak(command))
        return 0;
    int counted = 0;
    for (int index = 1; index < file_index; ++index) {
        uint8_t pak = MEMPAK_NUMBER_NONE;
        if (find_command_switch(argv[index], &pak) && pak != MEMPAK_NUMBER_NONE)
            counted = index;
    }
    return counted;
}

} // namespace

void notice_ignored_switches(int argc, char** argv, int file_index) {
    const command_row* command = find_command(job.command_code);
    if (!command)
        return;
    const typed_line line = {.argv = argv,
                             .file_index = file_index,
                             .command = command,
                             .counted_mempak_switch =
                                 counted_mempak_switch(*command, argv, file_index)};
    const char* separator = "\nIgnored switches: ";
    bool named_any = false;
    for (int index = 1; index < argc; ++index) {
        const char* reason = reason_ignored(line, index);
        if (!reason || named_before(line, index, reason))
            continue;
        std::printf("%s%s (%s)", separator, argv[index], reason);
        separator = ", ";
        named_any = true;
    }
    if (named_any)
        std::printf("\n");
}
