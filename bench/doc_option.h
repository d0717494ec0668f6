// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The option every benchmark program takes beside Google Benchmark's own:
// --doc=PATH, the performance document its figures are appended to.

#include <cstring>
#include <string>

// A benchmark program's status when it measured everything but a figure is
// above its goal: bench/run.sh runs the others and then fails, naming it.
constexpr int GOAL_MISSED_STATUS = 3;

// Takes --doc=PATH out of the arguments, leaving the others for Google
// Benchmark; returns PATH, or empty when none is given.
inline std::string take_doc_option(int& argc, char** argv) {
    std::string doc_path;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--doc=", 6) == 0)
            doc_path = argv[i] + 6;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return doc_path;
}
