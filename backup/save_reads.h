// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A save read from the device until two reads agree, and kept in a game's
// folder as a version: what save and restore share.

#include "backup/backup_run.h"
#include "backup/byte_compare.h"
#include "backup/library_store.h"

#include <string>
#include <vector>

// How a stored file was verified, as the manifest and the summary say it.
inline constexpr const char* verified_by_catalogue = "catalogue";
inline constexpr const char* verified_by_two_dumps = "two agreeing dumps";
inline constexpr const char* verified_by_two_reads = "two agreeing reads";
inline constexpr const char* verified_two_of_three = "two of three reads agree";
inline constexpr const char* verified_disagreeing_dumps = "no two dumps agree";
inline constexpr const char* verified_disagreeing_reads = "no two reads agree";
inline constexpr const char* flag_blank = "blank";
inline constexpr const char* flag_bad = "bad";
inline constexpr const char* blank_advice =
    "blank: the battery may be dead, or the game never saved";

// "first", "second" or "third" for the read or dump at index n (from 0);
// null past the third.
const char* ordinal_word(size_t n);

// The step lines: "2/4 reading the SRAM 256 Kbit, 32,768 bytes: first read".
struct step_counter {
    std::ostream* out;
    int step = 0;
    int steps = 0;
    void line(const std::string& text) const;
};

// What messages call a place: "the SRAM 256 Kbit", "controller pak 2".
std::string place_text(const save_place& place);
// The same without the article, to open a line: "SRAM 256 Kbit".
std::string place_label(const save_place& place);
// The manifest's kind for a place: the kind's name ("sram", "pak").
std::string place_kind_name(const save_place& place);
// The file's ending: "sra", "mpk".
std::string place_extension(const save_place& place);
// The sizes a read of the place may have: the memory's, and the CD64's
// window onto it (an EEPROM reads as 2,048 bytes whatever its chip).
std::vector<size_t> place_sizes(const save_place& place);
// What a read of the place is expected to give: the CD64's EEPROM window,
// else the memory's size.
size_t place_read_bytes(const save_place& place);
bool same_place(const manifest_entry& entry, const save_place& place);

enum class read_outcome { agreed, disagree, link_failed };

struct save_reading {
    read_outcome outcome = read_outcome::link_failed;
    std::vector<byte_buffer> reads;
    size_t agreed = 0;      // index into reads when agreed
    std::string first_read; // UTC time of the first read
    std::string verified;   // how, for the manifest
    std::string failure;    // link_failed: why
};

// Reads the place twice, a third time when the two differ, each read into
// the scratch folder, saying each step and each difference.
save_reading read_save_until_agreed(backup_context& context, const step_counter& steps,
                                    const save_place& place, const std::string& scratch);

// What became of a reading once stored.
struct kept_save {
    std::string path;            // the version it is, new or kept before
    std::string unchanged_since; // the time of an identical version kept before
    bool older = false;          // that version is not the newest of its place
    // "unchanged since T (PATH)", or for an older version "the same as the
    // version of T (PATH)"; empty for a new version.
    std::string sameness() const;
    bool blank = false;
    bool added = false;
    std::vector<std::string> bad_reads; // files kept for reads that disagree
};

// Stages the reading into store: a new version, nothing for one identical
// to a version already kept, or every read flagged bad when none agree.
bool stage_save(backup_context& context, game_store& store, const save_place& place,
                const save_reading& reading, kept_save& kept, std::string& why);

// After commit: the names the staged files were given.
void name_kept(const game_store& store, const save_place& place, kept_save& kept);
