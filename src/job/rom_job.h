// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Prepares a -loadrom job: records the ROM's name, refuses a ROM whose length
// is not a multiple of 4, and takes up to four patch files after the ROM's
// name through intake, each into the next patch slot. Every argument after
// the ROM's name is a file name, whatever it begins with; a fifth is never
// looked at. Returns 0 to go on, or 1 with the message printed; a patch that
// intake refuses ends the program.
int prepare_rom_job(int argc, char** argv, int rom_index);
