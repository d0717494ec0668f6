// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The handshake waits for the CD64 without a bound: the device may be busy
// with a game for as long as it likes. So that a device that is switched
// off, or not on its PC-link screen, is not a frozen line at a whole core:
// - for the first second the wait polls back to back, as the device expects;
// - after it, every status read and every round is followed by a pause of
//   about a millisecond;
// - after 5 s, one notice says what is being waited for, on which link, port
//   and driver, what to check, and that Ctrl-C stops, wrapped at word
//   boundaries to the terminal's width (80 columns elsewhere).
// The clock is read only here, never in the timed waits of the byte routines,
// whose bounds stay counts of status reads.

// Starts the wait of one handshake. link_and_port names them in words for
// the notice, e.g. "the Comms Link card at 0x310".
void handshake_wait_begin(const char* link_and_port);

// Between two status reads of the handshake's waits, and between its rounds.
void handshake_wait_pace();
