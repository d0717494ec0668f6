// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program knows of its standard output.

#include <cstddef>
#include <cstdio>

// Whether standard output is a terminal, where a person reads it as it comes
// (a progress line may then be rewritten in place). Asked once, then kept;
// never while a listener takes it (send_standard_output_to).
bool standard_output_is_terminal();

// Where standard output goes while a caller of the transfer listens to what
// it says: each piece the C library writes out (a line, or what a flush
// sends, such as a progress step) is given to write instead of the
// descriptor. Standard output is line-buffered meanwhile. Returns what
// standard output was, for give_standard_output_back; null when the stream
// could not be made, and nothing changed.
struct output_listener {
    void* context;
    void (*write)(void* context, const char* text, size_t length);
};
FILE* send_standard_output_to(const output_listener* listener);

// Flushes and closes the listening stream, and puts saved back.
void give_standard_output_back(FILE* saved);

// The terminal's width in columns, read afresh each time (the window may be
// resized meanwhile); 0 when standard output is no terminal or tells none.
int standard_output_columns();

// Writes text straight to standard output, past stdio's buffer: safe in a
// signal handler. What stdio holds unflushed goes after it, if at all.
void write_standard_output_now(const char* text);
