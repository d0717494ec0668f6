// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text made to fit the width it is read at: the progress line, which must
// never wrap (it is rewritten in place after a carriage return), and the
// still-waiting notice, wrapped at word boundaries.

#include <cstddef>
#include <string>

// What a width is taken to be where none is known: not a terminal, or one
// that tells none.
constexpr int DEFAULT_COLUMNS = 80;

constexpr int PROGRESS_FIELD_COUNT = 4;
constexpr size_t PROGRESS_LINE_SIZE = 256;

// The most characters a progress line may take at this width (0: unknown):
// one less than the width, as a character in the last column leaves the
// cursor about to wrap on some terminals.
int progress_line_limit(int columns);

// Joins the fields, two spaces between each: the first always, each further
// one only while the line stays within limit, so that extras that do not fit
// are left out whole. Writes at most PROGRESS_LINE_SIZE bytes into line,
// ended; returns the line's length.
int join_progress_fields(char* line, const char* const fields[PROGRESS_FIELD_COUNT], int limit);

// text with the spaces between words made line breaks where a line would
// pass columns characters (0: DEFAULT_COLUMNS), and a line break at its end.
// A word longer than a line stands on a line of its own, whole.
std::string wrap_words(const std::string& text, int columns);
