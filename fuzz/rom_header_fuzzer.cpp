// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: every input is one case of run_rom_header_input.

#include <cstdio>
#include <cstdlib>

#include "rom_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* difference = run_rom_header_input(data, size)) {
        std::fprintf(stderr, "rom header input: %s\n", difference);
        std::abort();
    }
    return 0;
}
