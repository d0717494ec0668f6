#pragma once
// Replacing a user's file without ever leaving it half-written: the new
// content goes into a temporary file beside it, which takes the file's place
// in one step once it is complete.

#include <cstddef>
#include <cstdio>

// Opens a new, empty temporary file for writing in the folder of target and
// puts its name in temp_name. A target that exists must be writable, as
// opening it for writing would need. *target_existed tells whether it was
// there. Returns null when either cannot be done.
FILE* create_file_beside(const char* target, char* temp_name, size_t temp_name_size,
                         int* target_existed);

// Completes the temporary file on disk, closes it and puts it in place of
// target (through a symbolic link, the file it points to). Returns 0, or 1
// when any of this failed; the temporary file is then removed and target
// keeps what it held.
int replace_file_with(FILE* temp, const char* temp_name, const char* target);

// Closes and removes the temporary file; target is left as it was.
void discard_file(FILE* temp, const char* temp_name);
