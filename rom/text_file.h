// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file of text the tools read whole before they parse it: the catalogue
// of known dumps and a DAT of dump names.

#include <string>

enum class text_file_load { loaded, missing, unusable };

// Reads the regular file at path into text. missing: there is none at path
// (or it cannot be opened at all); unusable: why says what is wrong with it.
text_file_load read_text_file(const std::string& path, std::string& text, std::string& why);
