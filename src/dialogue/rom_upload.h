// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the ROM uploads of both links share: the start byte and load address
// they send ahead of the length, the bytes of the ROM through the patches,
// and the status bytes that tell success.

#include <cstdint>

constexpr uint32_t ROM_LOAD_ADDRESS = 0xB4000000;
constexpr uint8_t ROM_START_AND_RUN = 'X';
constexpr uint8_t ROM_TRANSFER_ONLY = 'T';
constexpr uint8_t ROM_STATUS_OK_1 = 'O';
constexpr uint8_t ROM_STATUS_OK_2 = 'K';

// 'T' with -t, 'X' otherwise.
uint8_t rom_start_byte();

// Sends every byte of the ROM as the patches make it, with send, from offset
// 0 up, with the progress line; returns the transfer checksum of the bytes
// as sent. A ROM file that turns out shorter than it measured ends the
// program with status 1 after a message.
uint32_t send_patched_rom(void (*send)(uint8_t));

// Prints "Done!" and ends the program with status 0.
[[noreturn]] void rom_upload_succeeded();
