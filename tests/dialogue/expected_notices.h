// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lines cd64 prints besides the ones every CD64 program has always
// printed, as the tests expect them: each written out here once.

#include <string>

// The line after each failure message: what the PC saw, and what to check.
extern const std::string refused_advice;      // after "There was an error!"
extern const std::string silent_advice;       // after "Error! Timed out!"
extern const std::string rom_checksum_advice; // after the card's ROM "Checksum error!"
extern const std::string rom_not_ok_advice;   // after "There was an error sending file!"
// Before the wait of -loadflash: where its bytes go.
extern const std::string loadflash_note;
// After a dump's "Done!": how to check the file, named as typed.
std::string dump_check(const std::string& file);
// Before the wait of -loadrom: a ROM file that will not start.
std::string not_an_image_warning(const std::string& rom);
std::string little_endian_warning(const std::string& rom);
