// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controller pak's font, in which note names and extensions are
// written: 0 ends a name, 15 is a space, 16-25 the digits, 26-51 A-Z,
// 52-65 punctuation, 66-148 Japanese marks and katakana.

#include <cstdint>
#include <span>
#include <string>

// A name decoded to UTF-8, up to its first 0; a code the font lacks is
// shown as <NN> in hexadecimal.
std::string pak_font_text(std::span<const uint8_t> codes);
