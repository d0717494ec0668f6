#pragma once
// Why a file could not be opened or written, in words for the user: the
// line that follows "Could not open X!" or "Could not write X!".

// The reason for the errno value error ("No such file or directory",
// "It is a folder", "No space left on device", ...).
const char* file_error_reason(int error);
