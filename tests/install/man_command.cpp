// SPDX-License-Identifier: GPL-3.0-or-later
#include "man_command.h"

// Looks man up on the PATH through /usr/bin/env and puts the caller's arguments after it; the
// environment settings are the same for every call except the locale.
program_result run_man(const std::vector<std::string>& args, const std::string& locale) {
    std::vector<std::string> command = {"man"};
    command.insert(command.end(), args.begin(), args.end());
    return run_program("/usr/bin/env", command,
                       {{"LC_ALL", locale},
                        {"MANWIDTH", "80"},
                        {"MANOPT", ""},
                        {"MAN_KEEP_FORMATTING", ""},
                        {"MANPAGER", "cat"},
                        {"PAGER", "cat"}});
}
