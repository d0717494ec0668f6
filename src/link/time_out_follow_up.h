#pragma once
// A timed wait that runs out prints "Error! Timed out!\n"; what the PC knows
// of why (the CD64 answered the handshake, then went silent) belongs to the
// dialogue, which sets the line that follows it here. Until one is set,
// nothing follows.

// The routine that prints the follow-up line; null for none.
void set_time_out_follow_up(void (*follow_up)());

// Called by each link's time-out, after its message and before the program
// ends.
void follow_time_out();
