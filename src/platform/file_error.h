// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a file could not be opened or written, in words for the user: the
// line that follows "Could not open X!" or "Could not write X!".

// The reason for the errno value error ("No such file or directory",
// "It is a folder", "No space left on device", ...).
const char* file_error_reason(int error);

// What a refusal says: sentence is a printf format naming the file (its one
// %s) as the user typed it, without the mark that ends it; where
// system_reason is set, the system's reason for it (file_error_reason)
// follows, as the next line or after a colon.
struct refusal_words {
    const char* sentence;
    bool system_reason;
};

#include <string>

// One of the sentences above with the names put in: format's first %s is
// name, its second (where it has one) kept.
std::string refusal_sentence(const char* format, const std::string& name,
                             const std::string& kept = "");
