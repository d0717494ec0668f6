// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalogue of known dumps the emulator community keeps, as Debian's
// mupen64plus-data installs it: an INI file with one section per image,
// named by the MD5 of its native-order bytes. An entry's RefMD5 names
// another entry whose keys it takes where it sets none of its own.

#include "rom/text_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr const char* default_catalogue_path =
    "/usr/share/games/mupen64plus/mupen64plus.ini";
inline constexpr const char* catalogue_variable = "CD64_ROM_CATALOG";

// The keys cd64-rom reads; every other key is ignored.
struct catalogue_entry {
    std::string md5;       // upper-case hex, the section's name
    std::string good_name; // with its GoodN64 tags, "Super Mario 64 (U) [!]"
    std::string crc;       // the header's two words, "635A2BFF 8B022326"
    std::string save_type; // "Eeprom 4KB", "Eeprom 16KB", "SRAM", "Flash RAM", "None"
    std::string mempak;    // "Yes" or "No"
    std::string rumble;
    std::string transferpak;
    std::string players;
    std::string ref_md5;
};

struct rom_catalogue {
    std::string path;
    std::vector<catalogue_entry> entries; // RefMD5 resolved
    std::unordered_map<std::string, size_t> by_md5;
    std::unordered_multimap<std::string, size_t> by_crc;
};

// Parses the text of a catalogue and resolves every RefMD5, each entry once.
// Returns false with why set for a line that is no INI or too long for the
// INI parser to take whole, an entry without a name, a RefMD5 that names no
// entry, or a loop of them.
bool parse_catalogue(const std::string& text, rom_catalogue& catalogue, std::string& why);

using catalogue_load = text_file_load;

// Reads the catalogue at path (a regular file). missing: there is none at
// path; unusable: why says what is wrong with it.
catalogue_load load_catalogue(const std::string& path, rom_catalogue& catalogue, std::string& why);

// Where the catalogue is looked for: --catalog, else CD64_ROM_CATALOG when
// set and not empty, else Debian's.
std::string catalogue_path(const char* from_option, const char* from_environment);

// The entry of an image's MD5 (upper- or lower-case hex), or null.
const catalogue_entry* find_by_md5(const rom_catalogue& catalogue, const std::string& md5);

// An entry whose header words are these, or null.
const catalogue_entry* find_by_crc(const rom_catalogue& catalogue, uint32_t first, uint32_t second);
