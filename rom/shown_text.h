// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names from files (a catalogue's GoodName, a header's title, a file's own
// name) on their way to a terminal or a script: a name may hold any bytes,
// among them a terminal's control sequences, and need not be UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

// The length of the valid UTF-8 sequence at text[at] (1 to 4), with its code
// point in code; 0 for a byte that starts none: a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate or a code point past
// U+10FFFF.
size_t utf8_sequence(std::string_view text, size_t at, char32_t& code);

// Whether code is a control character: C0, DEL or C1.
bool is_control(char32_t code);

// text for a terminal: valid UTF-8 as it is, each control character and
// each byte that is not valid UTF-8 shown as '?'.
std::string terminal_text(std::string_view text);

// A JSON string literal of text, quotes included: valid UTF-8 as itself,
// control characters as \u escapes, and each byte that is not valid UTF-8
// as the lone surrogate U+DC00 + the byte (\uDC80 to \uDCFF), as Python's
// surrogateescape writes it, so that a reader can give the byte back.
std::string json_string(std::string_view text);
