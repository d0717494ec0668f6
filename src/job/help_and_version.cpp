// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/help_and_version.h"

#include <cstdio>
#include <cstring>

#include "dialogue/command_table.h"
#include "job/command_notes.h"
#include "job/usage.h"
#include "platform/port_driver.h"

#ifndef CD64_VERSION
#error "CD64_VERSION must be set by the build, from the project's version"
#endif

namespace {

// Answers the two switches that count only when they stand alone, and gives a hint after a refused
// argument that looks like a call for help. answer_help_or_version prints nothing and leaves
// *status alone when it returns false, so the caller can go on to read the options. When it does
// answer, *status tells whether standard output took the text.
bool is_the_only_argument(int argc, char** argv, const char* text) {
    return argc == 2 && std::strcmp(argv[1], text) == 0;
}

// What users type when they look for help; each stays an invalid switch.
constexpr const char* help_guesses[] = {"-h", "-help", "-?"};

// Under the usage text, which stays as a start without arguments prints it.
void print_help_beyond_usage(const link_operations& link) {
    if (link.port_note)
        std::printf("\n%s\n", link.port_note);
    std::printf("\nCD64_IO chooses how the ports are reached (unset: direct):\n");
    print_port_driver_list();
    std::printf("\n%s --version alone prints the name, version and link of this program.\n",
                link.program_name);
    // The switch comes from the command table, so the example keeps to the spelling that the
    // options accept.
    std::printf("\nExample: %s %s game.sra saves the cartridge's SRAM to game.sra.\n",
                link.program_name, find_command(CMD_SAVE_SRAM)->switch_text);
    std::printf("\n%s\n", LOADFLASH_NOTE);
    std::printf("\nMore in the manual page: man %s\n", link.program_name);
}

int status_of_standard_output() {
    // Both tests are needed: buffered text may fail only when it is flushed, while an earlier
    // write may have failed already and left just the stream's error flag.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

} // namespace

bool answer_help_or_version(const link_operations& link, int argc, char** argv, int* status) {
    if (is_the_only_argument(argc, argv, HELP_SWITCH)) {
        std::fputs(link.banner, stdout);
        print_usage();
        print_help_beyond_usage(link);
    } else if (is_the_only_argument(argc, argv, VERSION_SWITCH)) {
        std::printf("%s %s (%s)\n", link.program_name, CD64_VERSION, link.link_name);
    } else {
        return false;
    }
    *status = status_of_standard_output();
    return true;
}

void point_to_help(const link_operations& link, const char* refused) {
    // Only an exact match gets the line: "-h" does, "-hx" does not. At most one line is printed,
    // and nothing here changes the refusal itself.
    for (const char* guess : help_guesses)
        if (std::strcmp(refused, guess) == 0) {
            std::printf("For help: %s --help\n", link.program_name);
            return;
        }
}
