// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A timed wait that runs out says "Error! Timed out!\n" through
// say_time_out. What stands on the line before it (a progress line) and what
// the PC knows of why (the CD64 answered the handshake, then went silent)
// belong to the dialogue, which sets the routines that print them here.
// Until they are set, the message stands alone.

// The routine run before the message (it ends a line still standing) and the
// one that prints the line after it; null for none.
void set_time_out_lines(void (*before)(), void (*after)());

// Called by each link's time-out before the program ends.
void say_time_out();
