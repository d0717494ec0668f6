// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A DAT file of the kind No-Intro and its like keep (the Logiqx XML
// layout): a <datafile> of <game name="..."> elements, each with the
// <rom name size crc md5 sha1/> of its files. Its names are what users know
// their dumps by; it says nothing of saves.

#include "rom/text_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

inline constexpr const char* dat_variable = "CD64_ROM_DAT";

struct dat_rom {
    std::string name;             // the file's name, "Super Mario 64 (USA).z64"
    std::optional<uint64_t> size; // bytes
    std::string crc;              // upper-case hex, as each attribute below; empty when unsaid
    std::string md5;
    std::string sha1;
    std::string status; // "verified", "baddump", ...; empty when unsaid
};

struct dat_game {
    std::string name; // "Super Mario 64 (USA)"
    size_t line;      // where the file has it
    std::vector<dat_rom> roms;
};

struct rom_dat {
    std::string path;
    std::string name; // the header's name, "Nintendo - Nintendo 64"; may be empty
    std::vector<dat_game> games;
    // game and rom of each MD5, the first the file gives
    std::unordered_map<std::string, std::pair<size_t, size_t>> by_md5;
};

struct dat_match {
    const dat_game* game;
    const dat_rom* rom;
};

// Parses the text of a DAT. Returns false with why set, naming the line, for
// text that is no XML (or holds a NUL byte), a root that is not
// <datafile>, a game without a name, or an attribute of a rom that is not
// what the layout says (size in decimal; crc, md5 and sha1 in hex of 8, 32
// and 40 digits). A refused DAT keeps nothing.
bool parse_dat(std::string_view text, rom_dat& dat, std::string& why);

using dat_load = text_file_load;

// Reads the DAT at path (a regular file). missing: there is none at path;
// unusable: why says what is wrong with it.
dat_load load_dat(const std::string& path, rom_dat& dat, std::string& why);

// Whether --catalog names a DAT rather than an emulator catalogue: by its
// name's ending, .dat or .xml in any case.
enum class dat_outcome { read, none, refused };

// The DAT once for a run of program: one named by --catalog (named) must be
// read; one named by $CD64_ROM_DAT that cannot be is said once on err (out
// flushed first), and the run goes on without its names. There is none by
// default.
dat_outcome open_run_dat(const char* program, const std::optional<std::string>& named, rom_dat& dat,
                         std::ostream& out, std::ostream& err);

bool names_a_dat(std::string_view path);

// The game and rom of an image's MD5 (upper- or lower-case hex), if any.
std::optional<dat_match> find_in_dat(const rom_dat& dat, const std::string& md5);
