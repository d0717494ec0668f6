// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/shown_text.h"

#include <cstdint>
#include <cstdio>

// Makes text of unknown bytes fit for a terminal or for JSON. utf8_sequence decodes one character,
// and terminal_text and json_string walk the text with it, stepping by the length it returns or by
// one byte when that is 0, so both reach the end. at must be less than the text's size. After a 0,
// code may be unset or half built, so it counts only with a length.
size_t utf8_sequence(std::string_view text, size_t at, char32_t& code) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(at);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    size_t length;
    char32_t smallest;
    // The lead's high bits give the length, and smallest is the lowest code point that needs it.
    // For 0xC3 0xA9, code starts as 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        smallest = 0x80;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        smallest = 0x800;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        smallest = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // Written as a subtraction from the size, which cannot wrap because at lies within the text.
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // 0xC0 0xAF decodes to 0x2F, below the 0x80 that two bytes start at: an overlong '/', refused
    // here.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool is_control(char32_t code) {
    // The upper range counts too, as some terminals take 0x9B for the start of a control sequence.
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

std::string terminal_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t code;
        size_t length = utf8_sequence(text, at, code);
        if (length == 0 || is_control(code)) {
            shown += '?';
            // A control character of two bytes, such as U+0085, gives one '?'. A broken sequence
            // is passed a byte at a time, so a valid character right after it is kept.
            at += length ? length : 1;
            continue;
        }
        shown.append(text.substr(at, length));
        at += length;
    }
    return shown;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    char escaped[8];
    for (size_t at = 0; at < text.size();) {
        char32_t code;
        size_t length = utf8_sequence(text, at, code);
        if (length == 0) {
            // A byte that fails is 0x80 or above, since lower ones decode as themselves; 0xE9
            // becomes DCE9.
            std::snprintf(escaped, sizeof escaped, "\\u%04X",
                          0xDC00u + static_cast<uint8_t>(text[at]));
            out += escaped;
            ++at;
            continue;
        }
        if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (is_control(code)) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(code));
            out += escaped;
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out + "\"";
}
