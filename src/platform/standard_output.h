#pragma once
// What the program knows of its standard output.

// Whether standard output is a terminal, where a person reads it as it comes
// (a progress line may then be rewritten in place). Asked once, then kept.
bool standard_output_is_terminal();

// The terminal's width in columns, read afresh each time (the window may be
// resized meanwhile); 0 when standard output is no terminal or tells none.
int standard_output_columns();

// Writes text straight to standard output, past stdio's buffer: safe in a
// signal handler. What stdio holds unflushed goes after it, if at all.
void write_standard_output_now(const char* text);
