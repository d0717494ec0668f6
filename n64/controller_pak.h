// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controller pak's file system, as libultra's Pfs functions keep it and
// the games read it: 128 pages of 256 bytes.
//
// - Page 0: a label, then the ID block at 0x20 and its copies at 0x60, 0x80
//   and 0xC0 (a serial, a device id at 0x18, banks at 0x1A, version at 0x1B,
//   then a 16-bit sum of the fourteen big-endian words before it at 0x1C and
//   0xFFF2 minus that sum at 0x1E). A copy whose sums check is good; the
//   games take the first good one and write it over the others.
// - Pages 1 and 2: the index table and its copy, one big-endian entry a
//   page: the next page of a note, 0x0001 the end of a chain, 0x0003 free.
//   Entries 0-4 stand for the five system pages; byte 1 holds an 8-bit sum
//   of bytes 0x0A-0xFF (entries 5-127).
// - Pages 3 and 4: 16 note entries of 32 bytes.
// - Pages 5-127: the notes' data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace controller_pak {
inline constexpr size_t page_bytes = 256;
inline constexpr size_t page_count = 128;
inline constexpr size_t bytes = page_bytes * page_count;
inline constexpr unsigned first_data_page = 5;
inline constexpr unsigned data_page_count = page_count - first_data_page; // 123
inline constexpr size_t id_block_bytes = 32;
// The ID block and its three copies, in the order the games try them.
inline constexpr std::array<size_t, 4> id_block_offsets = {0x20, 0x60, 0x80, 0xC0};
inline constexpr unsigned index_page = 1;
inline constexpr unsigned index_copy_page = 2;
inline constexpr unsigned note_table_page = 3;
inline constexpr size_t note_entry_bytes = 32;
inline constexpr unsigned note_count = 16;
inline constexpr uint16_t chain_end = 0x0001;
inline constexpr uint16_t page_free = 0x0003;
// The index sum covers entries 5-127.
inline constexpr size_t index_sum_from = 2 * first_data_page;
// Byte 8 of a note entry; this bit says the entry holds a note.
inline constexpr uint8_t note_in_use = 0x02;
// Many DexDrive files carry the inverted sum of an ID block XOR this value.
inline constexpr uint16_t dexdrive_inverted_sum_flip = 0x000C;
} // namespace controller_pak

using pak_bytes = std::span<const uint8_t>; // controller_pak::bytes long

// The two sums of the ID block at offset: what is stored and what the
// fourteen words before them add up to.
struct pak_id_sums {
    uint16_t stored;
    uint16_t stored_inverted;
    uint16_t sum;
    uint16_t inverted; // 0xFFF2 - sum
};
pak_id_sums pak_id_block_sums(pak_bytes pak, size_t offset);

enum class pak_id_state : uint8_t {
    good,
    dexdrive_quirk, // the sum checks; the inverted sum is XOR 0x000C
    bad_sums,
};

// The 8-bit sum of index table bytes 0x0A-0xFF on the page.
uint8_t pak_index_sum(pak_bytes pak, unsigned page);

// A note entry as stored, and what it says.
struct pak_note_entry {
    unsigned number; // 1-16, as list shows it
    std::array<uint8_t, controller_pak::note_entry_bytes> bytes;
    uint32_t game_code() const;
    uint16_t publisher() const;
    unsigned first_page() const { return bytes[7]; }
    unsigned first_bank() const { return bytes[6]; }
    bool in_use() const { return bytes[8] & controller_pak::note_in_use; }
};

// One note in use, followed through the index table.
struct pak_note {
    pak_note_entry entry;
    std::vector<unsigned> pages; // in order, as far as the chain could be followed
    bool whole = false;          // the chain ends where it should, shares no page, loops not
};

// What check says of a pak: every flaw found, and what the games would see.
struct pak_report {
    std::array<pak_id_state, 4> id_blocks{};
    bool index_sum_good = false;                           // page 1's sum
    bool index_copy_sum_good = false;                      // page 2's sum
    bool index_copy_equal = false;                         // page 2 holds what page 1 holds
    unsigned index_used_page = controller_pak::index_page; // the table the chains were read from
    std::vector<pak_note> notes;                           // in note-table order
    unsigned free_pages = 0;
    std::vector<std::string> flaws; // each a line for users; none for a sound pak
    bool sound() const { return flaws.empty(); }
};

// Reads the file system of a pak of controller_pak::bytes bytes.
pak_report check_pak(pak_bytes pak);

// Fixes what can be fixed without guessing: broken ID copies from a good
// one (a DexDrive copy by its inverted sum), the index table from its sound
// copy or its sums, pages no whole note holds set free, notes whose chain
// is broken removed. Returns a line for each thing done; the pak then
// passes check_pak. When no ID block copy can be saved, the pak is left as
// it is and the one line says so.
std::vector<std::string> repair_pak(std::vector<uint8_t>& pak);

// A pak with an empty file system: Mupen64Plus's label and serial, a
// device id of 0x0001, one bank, version 0, both index tables alike.
std::vector<uint8_t> formatted_pak();

// The pak's notes as check reads them, only whole ones; empty when the
// pak does not pass check.
std::vector<pak_note> pak_whole_notes(pak_bytes pak);

// Writes a note into the first free entry and free pages, both index
// tables and their sums. entry is the note entry (its first page is
// filled in here); data is whole pages. False with why when the pak is not
// sound, holds the note already, or has no room.
bool pak_insert_note(std::vector<uint8_t>& pak,
                     const std::array<uint8_t, controller_pak::note_entry_bytes>& entry,
                     std::span<const uint8_t> data, std::string& why);

// Removes note number (1-16): its entry zeroed, its pages set free.
bool pak_delete_note(std::vector<uint8_t>& pak, unsigned number, std::string& why);

// The bytes of a whole note's pages, in chain order.
std::vector<uint8_t> pak_note_data(pak_bytes pak, const pak_note& note);

// Whether a pak holds nothing worth keeping: every byte alike, or no note
// entry in use (an emulator's blank pak, a freshly formatted one).
bool pak_is_blank(pak_bytes pak);

// Whether the bytes look like a pak: some ID block copy checks.
bool pak_has_id_block(pak_bytes pak);
