// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "job/link_variant.h"

// The two switches that count only as the whole command line.
constexpr const char* HELP_SWITCH = "--help";
constexpr const char* VERSION_SWITCH = "--version";

// "--help" or "--version" as the whole command line. Anything else, these
// two included when more arguments follow, goes to the options as before.
// On true *status is the exit status: 0, or 1 when standard output would not
// take the answer (a full disk, a closed pipe), which is then no success.
//   --help     the banner and the usage text, as a start without arguments,
//              then the build's note on its port, CD64_IO and its drivers,
//              --version, an example and the manual page
//   --version  "NAME VERSION (LINK)" alone, for scripts to read
bool answer_help_or_version(const link_operations& link, int argc, char** argv, int* status);

// After "\nInvalid switch: %s\n": an argument a user types to ask for help
// ("-h", "-help", "-?") is followed by one line that points to --help.
void point_to_help(const link_operations& link, const char* refused);
