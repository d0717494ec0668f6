// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: every input is one case of run_patch_input.

#include <cstdio>
#include <cstdlib>

#include "patch_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* difference = run_patch_input(data, size)) {
        std::fprintf(stderr, "patch input: %s\n", difference);
        std::abort();
    }
    return 0;
}
