// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How cd64-rom, cd64-save and cd64-backup end a run that failed.

#include <iostream>
#include <string>

// What the program wrote to standard output goes out first, so that the
// failure comes after it in a terminal that shows both; then "PROGRAM:
// TEXT" on standard error. Returns the run's status, 1.
inline int program_failure(const char* program, const std::string& text) {
    std::cout.flush();
    std::cerr << program << ": " << text << "\n";
    return 1;
}
