// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/terminal_fit.h"

#include <cstring>

// Fits text to a width in two ways: a progress line loses whole fields, while a notice is broken
// between words. progress_line_limit gives a limit of the kind join_progress_fields takes: 79 for
// an unknown width, and never less than 1. wrap_words takes the width itself and may fill the last
// column.
int progress_line_limit(int columns) {
    int width = columns > 0 ? columns : DEFAULT_COLUMNS;
    return width > 1 ? width - 1 : 1;
}

int join_progress_fields(char* line, const char* const fields[PROGRESS_FIELD_COUNT], int limit) {
    size_t length = 0;
    line[0] = '\0';
    for (int field = 0; field < PROGRESS_FIELD_COUNT; ++field) {
        const char* separator = field == 0 ? "" : "  ";
        size_t grown = length + std::strlen(separator) + std::strlen(fields[field]);
        // Tested before anything is appended, so the ending null still has room. Field 0 ignores
        // limit but not the buffer size. The first field that fails ends the line, even if a later
        // one is short enough.
        if (grown >= PROGRESS_LINE_SIZE || (field > 0 && grown > static_cast<size_t>(limit)))
            break;
        std::strcat(line, separator);
        std::strcat(line, fields[field]);
        length = grown;
    }
    return static_cast<int>(length);
}

std::string wrap_words(const std::string& text, int columns) {
    size_t width = static_cast<size_t>(columns > 0 ? columns : DEFAULT_COLUMNS);
    std::string wrapped;
    size_t line_length = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t word_end = text.find(' ', at);
        if (word_end == std::string::npos)
            word_end = text.size();
        size_t word = word_end - at;
        // A run of spaces gives empty words, which are skipped, so the run shrinks to one space or
        // one line break.
        if (word > 0) {
            // The 1 is the space before the word: at width 10, a line of 5 still takes a word of 4
            // but breaks before one of 5.
            if (line_length > 0 && line_length + 1 + word > width) {
                wrapped += '\n';
                line_length = 0;
            } else if (line_length > 0) {
                wrapped += ' ';
                ++line_length;
            }
            wrapped.append(text, at, word);
            line_length += word;
        }
        at = word_end + 1;
    }
    wrapped += '\n';
    return wrapped;
}
