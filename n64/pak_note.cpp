// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/pak_note.h"

#include <algorithm>
#include <cstring>

namespace nf = pak_note_file;

// Works out every offset first, then fills one buffer: two comment rows put the entry at 48 and
// the data at 80. The data is copied as given, so the caller must pass whole pages and an entry in
// use, or read_pak_note refuses the result.
std::vector<uint8_t> write_pak_note(const pak_note_contents& note) {
    // The header has one byte for the row count, hence the cap of 255. The division drops an
    // incomplete last row.
    size_t rows = std::min<size_t>(note.comments.size() / nf::comment_row_bytes, 255);
    size_t comment_bytes = rows * nf::comment_row_bytes;
    size_t entry_at = nf::header_bytes + comment_bytes;
    size_t data_at = entry_at + controller_pak::note_entry_bytes;
    // The zero fill also supplies header bytes 8-10, which nothing below writes.
    std::vector<uint8_t> file(data_at + note.data.size(), 0);
    file[0] = nf::version;
    std::memcpy(file.data() + 1, nf::magic, 7);
    for (int i = 0; i < 4; ++i)
        file[nf::time_offset + static_cast<size_t>(i)] =
            static_cast<uint8_t>(note.time >> (24 - 8 * i));
    file[nf::comment_rows_offset] = static_cast<uint8_t>(rows);
    std::copy_n(note.comments.begin(), comment_bytes, file.begin() + nf::header_bytes);
    std::copy(note.entry.begin(), note.entry.end(),
              file.begin() + static_cast<ptrdiff_t>(entry_at));
    // Has to follow the copy of the entry, which would otherwise overwrite the mark.
    file[entry_at + 6] = nf::first_page_mark[0];
    file[entry_at + 7] = nf::first_page_mark[1];
    std::copy(note.data.begin(), note.data.end(), file.begin() + static_cast<ptrdiff_t>(data_at));
    return file;
}

// note is reset at once and filled along the way, so after a failure it may hold a time or an
// entry; use it only on true.
bool read_pak_note(std::span<const uint8_t> file, pak_note_contents& note, std::string& why) {
    note = pak_note_contents{};
    // The length is tested first, so the reads of the version and the magic stay inside the file.
    if (file.size() < nf::header_bytes || file[0] != nf::version ||
        std::memcmp(file.data() + 1, nf::magic, 7) != 0) {
        why = "it does not begin with a note file's header (version 1, \"MPKNote\")";
        return false;
    }
    for (int i = 0; i < 4; ++i)
        note.time = note.time << 8 | file[nf::time_offset + static_cast<size_t>(i)];
    size_t comment_bytes = file[nf::comment_rows_offset] * nf::comment_row_bytes;
    size_t entry_at = nf::header_bytes + comment_bytes;
    size_t data_at = entry_at + controller_pak::note_entry_bytes;
    // Must come before the subtraction below, which is unsigned and would wrap for a short file.
    if (file.size() < data_at) {
        why = "it ends before its note entry (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    size_t data_bytes = file.size() - data_at;
    if (data_bytes == 0 || data_bytes % controller_pak::page_bytes != 0) {
        why = "its data is " + std::to_string(data_bytes) + " bytes, not whole pages of " +
              std::to_string(controller_pak::page_bytes);
        return false;
    }
    // 123 pages, 31488 bytes, are the most that pass.
    if (data_bytes / controller_pak::page_bytes > controller_pak::data_page_count) {
        why = "it holds " + std::to_string(data_bytes / controller_pak::page_bytes) +
              " pages, more than the " + std::to_string(controller_pak::data_page_count) +
              " a pak has";
        return false;
    }
    // Bytes 6-7 are taken as the file has them and not checked against 0xCAFE; they name no page
    // on a pak.
    std::copy_n(file.begin() + static_cast<ptrdiff_t>(entry_at), controller_pak::note_entry_bytes,
                note.entry.begin());
    if (!(note.entry[8] & controller_pak::note_in_use)) {
        why = "its note entry is not marked in use (byte 8, bit 0x02)";
        return false;
    }
    note.comments.assign(file.begin() + nf::header_bytes,
                         file.begin() + static_cast<ptrdiff_t>(entry_at));
    note.data.assign(file.begin() + static_cast<ptrdiff_t>(data_at), file.end());
    return true;
}
