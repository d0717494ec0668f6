// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// -loadrom has four patch slots: the fifth and later names after the ROM are
// never opened. Once the patches are read, one notice names them, e.g.
//   "\nOnly 4 patches are applied at a time; not applied: p5.ips, p6.ips\n"
// Prints nothing when every patch named has a slot.
void notice_patches_beyond_the_slots(int argc, char** argv, int rom_index);
