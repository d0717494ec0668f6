// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One note of a controller pak in a file: the .note layout pak editors
// exchange. A 16-byte header (byte 0 the version, 1; bytes 1-7 "MPKNote";
// bytes 11-14 a big-endian time; byte 15 the number of 16-byte comment
// rows), the comment rows, the 32-byte note entry with bytes 6-7 (its first
// page on the pak) set to 0xCAFE, then the note's pages in order.

#include "n64/controller_pak.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pak_note_file {
inline constexpr size_t header_bytes = 16;
inline constexpr size_t comment_row_bytes = 16;
inline constexpr uint8_t version = 1;
inline constexpr char magic[] = "MPKNote"; // bytes 1-7
inline constexpr size_t time_offset = 11;
inline constexpr size_t comment_rows_offset = 15;
inline constexpr uint8_t first_page_mark[2] = {0xCA, 0xFE};
} // namespace pak_note_file

struct pak_note_contents {
    uint32_t time = 0;
    std::vector<uint8_t> comments; // whole rows
    std::array<uint8_t, controller_pak::note_entry_bytes> entry{};
    std::vector<uint8_t> data; // whole pages
};

// The file of a note; entry's bytes 6-7 are written as 0xCAFE.
std::vector<uint8_t> write_pak_note(const pak_note_contents& note);

// Reads a .note file. False with why when it is not one: a wrong header,
// a length that is not header, rows, entry and whole pages, more pages
// than a pak holds, or an entry that is not in use.
bool read_pak_note(std::span<const uint8_t> file, pak_note_contents& note, std::string& why);
