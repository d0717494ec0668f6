#pragma once

#include "job/link_variant.h"

// The two switches that count only as the whole command line.
constexpr const char* HELP_SWITCH = "--help";
constexpr const char* VERSION_SWITCH = "--version";

// "--help" or "--version" as the whole command line. Anything else, these
// two included when more arguments follow, goes to the options as before.
// On true *status is the exit status: 0, or 1 when standard output would not
// take the answer (a full disk, a closed pipe), which is then no success.
//   --help     the banner and the usage text, as a start without arguments
//   --version  "NAME VERSION (LINK)" alone, for scripts to read
bool answer_help_or_version(const link_operations& link, int argc, char** argv, int* status);
