// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Carries out the job's command with the CD64 over the parallel port:
// handshake, header, acceptance, data, checksum, verdict. Returns 0 when the
// command succeeded (the job then reports it), 1 after a message when it
// failed. For a ROM job, and when the port times out, it does not return.
int lpt_dialogue();

// Sends the ROM of the job, every byte through the patches, then judges the
// CD64's status bytes and ends the program with status 0 or 1.
[[noreturn]] void lpt_send_rom();
