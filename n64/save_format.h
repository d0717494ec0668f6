// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files emulators, flash carts and pak tools keep N64 saves in: how
// long each is for each save kind, its byte order, what fills a blank one,
// and RetroArch's .srm that holds every memory at once.
//
// The cartridge's own order is big-endian: cd64 writes it and ares keeps
// it. EEPROM and controller pak files are never byte-swapped; SRAM and
// flash are kept with every 32-bit word reversed by Mupen64Plus, Project64
// and RetroArch's N64 cores, which reach them through mem[addr ^ 3] on a
// little-endian host (mupen64plus-core src/device/cart/sram.c, S8).

#include "n64/save_kind.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class save_format : uint8_t {
    cart,
    mupen64plus,
    project64,
    ares,
    retroarch,          // mupen64plus-next's .srm
    retroarch_parallel, // parallel-n64's .srm
    dexdrive,           // a DexDrive .n64 pak image
};

struct save_format_row {
    save_format format;
    const char* name; // what --from and --to take
    const char* help; // a line for --help, the man page and the README
};

// One row per format, in the order of the enum.
extern const save_format_row save_formats[7];

const save_format_row& save_format_info(save_format format);
std::optional<save_format> save_format_named(std::string_view text);

// The memories a RetroArch .srm holds, each a section; what split writes
// and merge takes, one file each.
enum class save_part : uint8_t { eeprom, pak1, pak2, pak3, pak4, sram, flash };

struct save_part_row {
    save_part part;
    const char* name; // merge's option without its dashes, "pak1"
    const char* file; // what split names it, "pak1.mpk"
    n64_save_kind kind;
};

extern const save_part_row save_parts[7];
const save_part_row& save_part_info(save_part part);

// Where a RetroArch core keeps each section of its .srm (the
// save_memory_data struct of its libretro/libretro_memory.h).
struct srm_layout_row {
    save_format format;
    std::array<size_t, 7> offset; // by save_part
    size_t eeprom_head;           // bytes of EEPROM at offset[eeprom]
    size_t eeprom_rest_offset;    // where the rest of a 16 Kbit EEPROM is; 0 for none
};
inline constexpr size_t srm_bytes = 296960;
extern const srm_layout_row srm_layouts[2];
const srm_layout_row* srm_layout_of(save_format format);

// DexDrive's header before the pak: "123-456-STD" at 0, then 16 comments of
// 256 bytes from 0x40.
namespace dexdrive {
inline constexpr char signature[] = "123-456-STD";
inline constexpr size_t comments_offset = 0x40;
inline constexpr size_t comment_bytes = 256;
inline constexpr size_t comment_count = 16;
inline constexpr size_t header_bytes = comments_offset + comment_bytes * comment_count; // 4,160
} // namespace dexdrive

// Every memory a save file may hold, each in cart order and as long as
// its kind; a part not held is empty.
struct save_contents {
    std::array<std::vector<uint8_t>, 7> parts;                 // by save_part
    std::array<std::string, dexdrive::comment_count> comments; // a DexDrive file's
};

// The part that holds a save of kind in a file that holds one memory.
save_part save_part_of_kind(n64_save_kind kind);

// How long a file of format is when it holds a save of kind; 0 when the
// format cannot hold it.
size_t save_file_bytes(save_format format, n64_save_kind kind);

// A file's usual ending in format for kind: "sra", "eeprom", "srm", ...
const char* save_file_extension(save_format format, n64_save_kind kind);

// Whether format keeps kind with its words reversed.
bool save_words_reversed(save_format format, n64_save_kind kind);

// What format puts in a blank save of kind, byte by byte (a pak's is the
// emulator's formatted pak, of which this is the fill of the data pages).
uint8_t save_blank_byte(save_format format, n64_save_kind kind);

// Whether a part holds nothing worth keeping: every byte alike, or for a
// pak no note in use.
bool save_part_is_blank(save_part part, std::span<const uint8_t> bytes);

// Reads file as format holding kind. False with why when it cannot be. A
// part that kind leaves out and that holds something, or a DexDrive
// comment, is named in lost (a conversion drops it).
bool decode_save(save_format format, n64_save_kind kind, std::span<const uint8_t> file,
                 save_contents& contents, std::vector<std::string>& lost, std::string& why);

// The file of format holding kind from contents; parts format does not
// hold and that hold something are named in lost. Parts contents lacks are
// written as the format's blank.
std::vector<uint8_t> encode_save(save_format format, n64_save_kind kind,
                                 const save_contents& contents, std::vector<std::string>& lost);

// Mupen64Plus's blank controller pak, as format_mempak writes it.
std::vector<uint8_t> mupen64plus_blank_pak();

// What the bytes and the name's ending say a file is: the kinds and
// formats it can be read as, and when more than one, what settles it.
struct save_guess {
    std::vector<n64_save_kind> kinds;
    std::vector<save_format> formats; // formats whose reading differs; one when sure
    std::string unsure;               // why it is not sure, and the option that settles it
};
save_guess guess_save(std::span<const uint8_t> file, std::string_view extension);
