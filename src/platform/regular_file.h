// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Input files whose length can be trusted: the program sends exactly as many
// bytes as it measured, and announces that count to the device first.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/file_error.h"

enum input_refusal : uint8_t {
    INPUT_OPENED = 0,
    INPUT_CANNOT_OPEN,    // missing, not readable, ...: what a plain open would refuse
    INPUT_LINK_LOOP,      // its name leads into a loop of symbolic links
    INPUT_NOT_REGULAR,    // a FIFO, device, socket or folder
    INPUT_NOT_MEASURABLE, // a kernel file (/proc, /sys, ...) whose length is not its content
};

// What each refusal says to the user, the one place for its words: line
// names the file, clause follows a sentence that has named it already
// ("X cannot be read: CLAUSE").
struct input_refusal_text {
    refusal_words line;
    const char* clause;
};
input_refusal_text input_refusal_words(input_refusal refusal);

// The clause, and after a colon the system's reason where the refusal has
// one: error is the errno value open_regular_file_for_reading gave.
std::string input_refusal_clause(input_refusal refusal, int error);

// Opens name for reading, binary, when it is a regular file with a
// measurable length; anything else is refused without reading it and
// without waiting. The name is looked up once, without opening what it
// leads to (O_PATH), and only a regular file found there is opened: a FIFO
// or device is never opened, even one swapped in for the file meanwhile.
// On success *length holds the file's length in bytes and the file stands
// at byte 0; on refusal returns null with *refusal saying why, and *error
// (where given) the errno value of INPUT_CANNOT_OPEN.
FILE* open_regular_file_for_reading(const char* name, int64_t* length, input_refusal* refusal,
                                    int* error);
FILE* open_regular_file_for_reading(const char* name, int64_t* length, input_refusal* refusal);
