// SPDX-License-Identifier: GPL-3.0-or-later
#include "expected_notices.h"

// Tests compare these texts character for character. Adjacent literals join with nothing between
// them, so the space at the end of a piece is part of the sentence.
const std::string refused_advice =
    "The CD64 answered the handshake and turned the command down: is a cartridge plugged in, "
    "and is the CD64 on its PC-link screen?\n";
const std::string silent_advice = "The CD64 answered the handshake, then stopped answering "
                                  "before the transfer was done: check the cable, and that the "
                                  "CD64 still has power.\n";
const std::string rom_checksum_advice = "The CD64's sum of the ROM it received is not the PC's "
                                        "sum of the ROM sent: check the cable, then try again.\n";
const std::string rom_not_ok_advice = "The CD64 did not answer \"OK\" to the ROM it received: "
                                      "check the cable, then try again.\n";
// The leading newline sets the note off from the banner; it is expected before the wait for the
// device, not after the transfer.
const std::string loadflash_note =
    "\n-loadflash restores the CD64's SRAM, which emulates flash for a ROM the CD64 runs; it "
    "never writes a cartridge's flash chip.\n";

// The path is inserted just as given, without quotes, so callers must pass the same string they
// put on the command line.
std::string dump_check(const std::string& file) {
    return "Check the dump: cd64-rom verify " + file + "\n";
}

std::string not_an_image_warning(const std::string& rom) {
    return "\nWarning: " + rom +
           " is not an N64 image (it does not begin with an N64 header in any byte order): the "
           "CD64 will not start it.\n";
}

// The path appears twice, in the warning and in the suggested command, where OUT stays a literal
// placeholder.
std::string little_endian_warning(const std::string& rom) {
    return "\nWarning: " + rom +
           " is in .n64 (little-endian) order and will not start: cd64-rom convert --to z64 " +
           rom + " OUT\n";
}
