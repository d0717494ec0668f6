// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Reads the options from argument 1 on into the job state. Sets *file_index
// to the index of the first argument that is not an option (argc when there
// is none). Returns 0, or 1 after "\nInvalid switch: %s\n" for an argument
// that begins with "-" and is no option, with *file_index then its index;
// options before it have been applied.
int read_options(int argc, char** argv, int* file_index);

// The switch that chose the command ("-dumpcart"), the last one read; null
// before any.
const char* command_switch();

// The options of the table, in its order, exactly as they are typed: what
// a list for users (the manual page) is checked against.
int option_count();
const char* option_text(int index);

// What the option at index does, for lists that sort the options by kind (the
// shell's completion): the command it names (CMD_NONE for a modifier such as
// -s), and whether it chooses the card's I/O address (-p300 ... -p330).
uint8_t option_command(int index);
bool option_chooses_port(int index);
