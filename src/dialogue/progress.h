#pragma once

#include <cstdint>

// ROM uploads and the cartridge dump show how far they are after the byte at
// every index that is a multiple of 16,384.
constexpr int32_t PROGRESS_MASK = 0x3FFF;

inline bool progress_due(int32_t index) {
    return (index & PROGRESS_MASK) == 0;
}

// Prints "%02d%%\r" with the whole percent that index is of job.data_length,
// and flushes standard output so the line moves while the link is busy.
void show_progress(int32_t index);
