// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A restore puts the whole file into one memory of the cartridge or of the
// CD64, and the device takes whatever length it is told: a file the memory
// cannot hold (a cartridge image into a mempak, an SRAM save into the EEPROM)
// or an empty one would overwrite or blank the user's save and still end in
// "Done!". So before the device hears a byte of the command, with the data
// file open and measured (and a mempak image's header skipped), a restore or
// a boot emulator load whose length its memory does not take is refused: it
// prints, e.g., "\ngame.sram is 32768 bytes long; the EEPROM takes 1 to 2048
// bytes!\n" and returns 1; the memory and its most bytes are the command's
// row in the command table. Shorter files than the memory stay accepted (a
// 4 Kbit EEPROM is 512 bytes). Returns 0 for every other command.
int refuse_restore_the_memory_cannot_take();
