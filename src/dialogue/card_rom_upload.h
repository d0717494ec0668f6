#pragma once

#include <cstdint>

constexpr uint32_t ROM_LOAD_ADDRESS = 0xB4000000;
constexpr uint8_t ROM_START_AND_RUN = 'X';
constexpr uint8_t ROM_TRANSFER_ONLY = 'T';

// Sends the ROM of the job, every byte through the patches, then judges the
// CD64's answers and ends the program with status 0 or 1.
[[noreturn]] void card_send_rom();
