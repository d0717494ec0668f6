// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The CD64 starts an image in the cartridge's own order or byte-swapped. A
// -loadrom of a little-endian (.n64) image, or of a file that is no N64 image
// at all, is still sent as asked, but one line says before the device is
// waited for that it will not start, and what to do. Reads the first bytes
// of job.data_file and leaves it at its start again.
void warn_of_a_rom_that_will_not_start();
