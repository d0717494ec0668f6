// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Save files built by the tests from the documented layouts: controller
// paks with notes, each emulator's file of each save kind, RetroArch's
// .srm in both layouts.

#include "n64/save_format.h"
#include "test_support.h"

#include <array>
#include <map>
#include <string>
#include <vector>

// Each 32-bit word's bytes reversed.
bytes reversed_words(bytes data);

// A note for a fixture pak: its entry's fields and the pages it holds.
struct fixture_note {
    std::string game_code; // 4 letters
    std::string publisher; // 2 letters
    bytes name;            // font codes, up to 16
    bytes extension;       // font codes, up to 4
    std::vector<unsigned> pages;
    uint32_t seed; // its data pages' pattern
};

// Puts the ID block's two sums at offset: the 16-bit sum of the fourteen
// big-endian words before them, and 0xFFF2 minus it.
void put_id_sums(bytes& pak, size_t offset);

// Writes next (entries 5-127) into the index table and its copy, each with
// its 8-bit sum of bytes 0x0A-0xFF in byte 1.
void put_index(bytes& pak, const std::array<uint16_t, 128>& next);

// A pak with a good ID block and its copies, both index tables and the
// notes given (their entries in slots 0, 1, ...; their data pages from
// their seeds).
bytes fixture_pak(const std::vector<fixture_note>& notes);

// Two notes: "SUPER MARIO 64" on pages 5-7 and "ZELDA.A" on pages 12, 9.
std::vector<fixture_note> two_notes();

// The 32-byte entry of a fixture note, as the pak stores it (first page
// its first).
bytes fixture_entry(const fixture_note& note);

// The bytes of a fixture note's pages, in chain order.
bytes fixture_note_data(const fixture_note& note);

// Cart-order contents of a save of kind, not blank.
bytes fixture_save(n64_save_kind kind);

// The file format keeps a save of kind in, built from the documented
// layout around the cart-order bytes; memories the file holds besides are
// left blank as the emulator's own would be.
bytes fixture_file(save_format format, n64_save_kind kind, const bytes& cart);

// An .srm of layout with the given sections (cart order) and every other
// blank, as the core formats a new one.
bytes fixture_srm(save_format layout, const std::map<save_part, bytes>& sections);
