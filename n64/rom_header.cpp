// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/rom_header.h"
#include "n64/big_endian.h"

namespace {

struct letter_meaning {
    char letter;
    const char* meaning;
};

constexpr letter_meaning media_letters[] = {
    {'N', "cartridge"},
    {'C', "cartridge with a 64DD expansion"},
    {'D', "64DD disk"},
    {'E', "64DD expansion disk"},
    {'Z', "Aleck64 arcade board"},
};

// Letters may share a meaning, as P, X, Y and Z do, so a name does not lead back to one letter.
constexpr letter_meaning region_letters[] = {
    {'7', "beta"},
    {'A', "Asia"},
    {'B', "Brazil"},
    {'C', "China"},
    {'D', "Germany"},
    {'E', "North America"},
    {'F', "France"},
    {'G', "Gateway 64 (NTSC)"},
    {'H', "Netherlands"},
    {'I', "Italy"},
    {'J', "Japan"},
    {'K', "Korea"},
    {'L', "Gateway 64 (PAL)"},
    {'N', "Canada"},
    {'P', "Europe"},
    {'S', "Spain"},
    {'U', "Australia"},
    {'W', "Scandinavia"},
    {'X', "Europe"},
    {'Y', "Europe"},
    {'Z', "Europe"},
};

// Scans the table from the top, with N deduced so that rows can be added freely. Case counts: 'e'
// finds nothing. The result points to a string literal, so callers need not free it.
template <size_t N> const char* meaning_of(const letter_meaning (&table)[N], char letter) {
    for (const auto& row : table)
        if (row.letter == letter)
            return row.meaning;
    return nullptr;
}

char printable(uint8_t byte, char instead) {
    return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : instead;
}

} // namespace

// An image that ends two bytes after offset gives those two as the upper half of the word and
// zeros below.
uint32_t n64_word_at(std::span<const uint8_t> native, size_t offset) {
    uint8_t bytes[4] = {};
    for (size_t i = 0; i < 4 && offset + i < native.size(); ++i)
        bytes[i] = native[offset + i];
    return big_endian_word(bytes);
}

std::string n64_title(std::span<const uint8_t> native) {
    // This one test covers all the indexing below, which ends at 0x33.
    if (native.size() < n64_header::size)
        return {};
    std::string title;
    for (size_t i = 0; i < n64_header::title_size; ++i)
        title += printable(native[n64_header::title_offset + i], ' ');
    // Unprintable bytes are spaces by now, so zero padding is trimmed too, while spaces at the
    // front or inside stay.
    size_t end = title.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : title.substr(0, end + 1);
}

std::string n64_game_code(std::span<const uint8_t> native) {
    if (native.size() < n64_header::size)
        return {};
    std::string code;
    // Reads 0x3B to 0x3E. Putting '?' for a bad byte keeps the code at four characters, so media
    // stays first and region last.
    for (size_t i = 0; i < n64_header::game_code_size; ++i)
        code += printable(native[n64_header::game_code_offset + i], '?');
    return code;
}

// The two tables are separate because a letter's meaning depends on its place: 'D' is a 64DD disk
// here but Germany as a region.
const char* n64_media_name(char letter) {
    return meaning_of(media_letters, letter);
}

const char* n64_region_name(char letter) {
    return meaning_of(region_letters, letter);
}
