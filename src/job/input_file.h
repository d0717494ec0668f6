// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>

// Opens a file the job reads (an upload's data, a ROM, a patch), which must
// be a regular file of less than 2 GiB: a length the wire's 32-bit count can
// carry. Returns it standing at byte 0 with *length its length, or null
// after a message naming the file as typed and saying why
// ("\nCould not open %s!\n" for what a plain open would refuse, with the
// reason on the next line).
FILE* open_input_file(const char* name, int32_t* length);

// As above; when no file has the name, missing_note follows the reason in
// brackets: "No such file or directory (switches go before the file name)".
FILE* open_input_file(const char* name, int32_t* length, const char* missing_note);
