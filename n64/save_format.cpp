// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/save_format.h"

#include "n64/controller_pak.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// Converts N64 saves between file formats by way of one neutral form. decode_save checks a file
// against its format and kind and turns it into save_contents, seven parts in cart order;
// encode_save lays such parts out as the target format wants them, filling absent ones with a
// blank. Both append to lost the data they report as dropped. guess_save comes before either when
// the format is not known, judging by length, DexDrive signature, name ending and pak ID blocks.
// The tables are indexed by enum value, so their rows must keep the order of the enums.
const save_format_row save_formats[7] = {
    {save_format::cart, "cart",
     "the cartridge's own order: what cd64 writes, SummerCart64 and cart readers keep"},
    {save_format::mupen64plus, "mupen64plus",
     "Mupen64Plus: .eep of 2,048, .sra and .fla word-reversed, .mpk of four paks"},
    {save_format::project64, "project64",
     "Project64: .eep, .sra and .fla word-reversed, one _Cont_N.mpk a pak"},
    {save_format::ares, "ares", "ares: .eeprom, .ram, .flash, .pak in cart order"},
    {save_format::retroarch, "retroarch", "RetroArch's mupen64plus-next: one .srm of every memory"},
    {save_format::retroarch_parallel, "retroarch-parallel",
     "RetroArch's parallel-n64: one .srm, another layout"},
    {save_format::dexdrive, "dexdrive", "a DexDrive .n64: a pak after a header of comments"},
};

// The enum value is the index, with no range check, so format must be one of the seven
// enumerators.
const save_format_row& save_format_info(save_format format) {
    return save_formats[static_cast<size_t>(format)];
}

// The match is exact and case-sensitive: "cart" is found, "Cart" gives nullopt.
std::optional<save_format> save_format_named(std::string_view text) {
    for (const auto& row : save_formats)
        if (text == row.name)
            return row.format;
    return std::nullopt;
}

// A row's position is also the index of its part in save_contents::parts and in
// srm_layout_row::offset, so reordering rows here breaks both. The EEPROM row names the 16 Kbit
// kind, the larger one; guess_save narrows it to 4 Kbit when the upper bytes are unused.
const save_part_row save_parts[7] = {
    {save_part::eeprom, "eeprom", "eeprom.eep", n64_save_kind::eeprom_16k},
    {save_part::pak1, "pak1", "pak1.mpk", n64_save_kind::controller_pak},
    {save_part::pak2, "pak2", "pak2.mpk", n64_save_kind::controller_pak},
    {save_part::pak3, "pak3", "pak3.mpk", n64_save_kind::controller_pak},
    {save_part::pak4, "pak4", "pak4.mpk", n64_save_kind::controller_pak},
    {save_part::sram, "sram", "sram.sra", n64_save_kind::sram_256k},
    {save_part::flash, "flash", "flash.fla", n64_save_kind::flash_1m},
};

// Indexed by the enum value without a check, as save_format_info is.
const save_part_row& save_part_info(save_part part) {
    return save_parts[static_cast<size_t>(part)];
}

// mupen64plus-next (libretro/libretro_memory.h): eeprom[0x800],
// mempack[4][0x8000], sram[0x8000], flashram[0x20000]. parallel-n64
// (libretro/libretro_memory.h): eeprom[0x200], the same mempacks, sram and
// flashram, then eeprom2[0x600], the rest of a 16 Kbit EEPROM, added at
// the end so as not to move the others.
const srm_layout_row srm_layouts[2] = {
    {save_format::retroarch,
     {0x00000, 0x00800, 0x08800, 0x10800, 0x18800, 0x20800, 0x28800},
     2048,
     0},
    {save_format::retroarch_parallel,
     {0x00000, 0x00200, 0x08200, 0x10200, 0x18200, 0x20200, 0x28200},
     512,
     0x48200},
};

// A null result means that format is no .srm; decode_save and encode_save use it to choose their
// branch. The pointer is into a static table, so nobody frees it.
const srm_layout_row* srm_layout_of(save_format format) {
    for (const auto& row : srm_layouts)
        if (row.format == format)
            return &row;
    return nullptr;
}

namespace {

// The 16 Kbit size, 2,048. It is the length of Mupen64Plus's .eep and of the EEPROM sections of an
// .srm put together, whichever chip the save came from.
constexpr size_t eeprom_bytes = N64_EEPROM_BYTES;
constexpr size_t pak_count = 4;
// The order here is the order in which the paks follow one another in a Mupen64Plus .mpk.
constexpr std::array<save_part, 4> pak_parts = {save_part::pak1, save_part::pak2, save_part::pak3,
                                                save_part::pak4};

// The size of the memory itself. save_file_bytes gives the length of the file, which can be
// larger: a 4 Kbit EEPROM is 512 bytes here and 2,048 in a Mupen64Plus .eep.
size_t kind_bytes(n64_save_kind kind) {
    return n64_save_kind_info(kind).bytes;
}

// Works in place: 11 22 33 44 becomes 44 33 22 11. Doing it twice restores the input, so decoding
// and encoding share it. One to three bytes left after the last whole word stay as they are.
void reverse_words(std::span<uint8_t> bytes) {
    // Written as i + 4 <= size because size - 4 would wrap round for a span shorter than four
    // bytes.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
}

// Copies without a bounds check: offset + bytes must lie within file. decode_save compares the
// file's length with the expected one before it slices.
std::vector<uint8_t> slice(std::span<const uint8_t> file, size_t offset, size_t bytes) {
    return std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(offset),
                                file.begin() + static_cast<ptrdiff_t>(offset + bytes));
}

// An empty span gives true, and bytes[0] is not read then, since all_of has no element to call the
// lambda on.
bool all_alike(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == bytes[0]; });
}

// Tells the file with four paks in a row from those with one. Project64 also handles several paks,
// but one to a file, so it takes the single-memory path.
bool holds_pak_set(save_format format, n64_save_kind kind) {
    return kind == n64_save_kind::controller_pak && format == save_format::mupen64plus;
}

// The blank fill of a part in a file that holds every memory (an .srm or
// Mupen64Plus's): format_saved_memory of the libretro cores calls
// format_eeprom (0xFF), format_sram (0x00), format_flashram (0xFF) and
// format_mempak.
std::vector<uint8_t> blank_part(save_format format, save_part part) {
    switch (part) {
    // Always the 16 Kbit length. For a 4 Kbit save encode_save cuts it to 512, and as the cut
    // bytes equal the blank byte nothing is added to lost.
    case save_part::eeprom:
        return std::vector<uint8_t>(eeprom_bytes,
                                    save_blank_byte(format, n64_save_kind::eeprom_16k));
    case save_part::pak1:
    case save_part::pak2:
    case save_part::pak3:
    case save_part::pak4:
        return mupen64plus_blank_pak();
    // The length of unbanked SRAM; where a file needs 98,304 bytes, fitted in encode_save pads the
    // rest with the same byte. One repeated value also means that word reversal does not change
    // it.
    case save_part::sram:
        return std::vector<uint8_t>(N64_SRAM_BYTES,
                                    save_blank_byte(format, n64_save_kind::sram_256k));
    case save_part::flash:
        return std::vector<uint8_t>(N64_FLASH_BYTES,
                                    save_blank_byte(format, n64_save_kind::flash_1m));
    }
    return {};
}

// Gives the wording used in lost, such as "pak1 (controller pak)".
std::string part_words(save_part part) {
    const save_part_row& row = save_part_info(part);
    return std::string(row.name) + " (" + n64_save_kind_info(row.kind).memory + ")";
}

// bytes cut or padded to want; a cut tail that holds something is lost.
std::vector<uint8_t> fitted(std::span<const uint8_t> bytes, size_t want, uint8_t blank,
                            const std::string& what, std::vector<std::string>& lost) {
    // min keeps the copy inside bytes when the input is shorter than want; the resize below then
    // supplies the missing end.
    std::vector<uint8_t> out(bytes.begin(),
                             bytes.begin() + static_cast<ptrdiff_t>(std::min(want, bytes.size())));
    if (bytes.size() > want) {
        std::span<const uint8_t> tail = bytes.subspan(want);
        // The tail is compared with blank, not merely tested for being uniform, so a tail of 0x00
        // is reported when blank is 0xFF. Cutting 2,048 bytes to 512 with data in the tail reports
        // "the EEPROM's bytes 512-2047, which hold something".
        if (!std::all_of(tail.begin(), tail.end(), [&](uint8_t b) { return b == blank; }))
            lost.push_back(what + "'s bytes " + std::to_string(want) + "-" +
                           std::to_string(bytes.size() - 1) + ", which hold something");
    }
    // Does the padding: 512 bytes with want 2,048 gain 1,536 blanks. After a cut the length is
    // already right and this changes nothing.
    out.resize(want, blank);
    return out;
}

} // namespace

// Several kinds share a part: both EEPROM sizes, and plain and banked SRAM, so the vector's length
// is what tells them apart afterwards. A lone controller pak goes in pak1.
save_part save_part_of_kind(n64_save_kind kind) {
    switch (kind) {
    case n64_save_kind::eeprom_4k:
    case n64_save_kind::eeprom_16k:
        return save_part::eeprom;
    case n64_save_kind::sram_256k:
    case n64_save_kind::sram_768k:
        return save_part::sram;
    case n64_save_kind::flash_1m:
        return save_part::flash;
    case n64_save_kind::controller_pak:
        return save_part::pak1;
    }
    return save_part::eeprom;
}

// decode_save relies on the 0 to refuse a pair of format and kind, and otherwise demands exactly
// this length, apart from Project64's shorter .eep.
size_t save_file_bytes(save_format format, n64_save_kind kind) {
    switch (format) {
    case save_format::cart:
    case save_format::ares:
    case save_format::project64:
        return kind_bytes(kind);
    case save_format::mupen64plus:
        // Mupen64Plus: an .eep of 2,048 whatever the chip, an .sra of
        // 32,768 (no banked SRAM), an .mpk of the four paks.
        switch (kind) {
        case n64_save_kind::eeprom_4k:
        case n64_save_kind::eeprom_16k:
            return eeprom_bytes;
        case n64_save_kind::sram_256k:
            return N64_SRAM_BYTES;
        case n64_save_kind::sram_768k:
            return 0;
        case n64_save_kind::flash_1m:
            return N64_FLASH_BYTES;
        // 4 x 32,768 = 131,072, the same length as flash, which is why guess_save has to look at
        // the ending or the content for that size.
        case n64_save_kind::controller_pak:
            return pak_count * N64_CONTROLLER_PAK_BYTES;
        }
        return 0;
    case save_format::retroarch:
    case save_format::retroarch_parallel:
        // Every kind lives in the same file, so the length does not depend on which is asked for.
        // Banked SRAM is refused because the SRAM section has room for 32,768 bytes, not 98,304.
        return kind == n64_save_kind::sram_768k ? 0 : srm_bytes;
    case save_format::dexdrive:
        // 4,160 + 32,768 = 36,928 bytes.
        return kind == n64_save_kind::controller_pak
                   ? dexdrive::header_bytes + N64_CONTROLLER_PAK_BYTES
                   : 0;
    }
    return 0;
}

// The cart, Mupen64Plus and Project64 formats share the kind's own ending, so an ending such as
// "sra" does not reveal the byte order. ares and the .srm formats have endings of their own.
const char* save_file_extension(save_format format, n64_save_kind kind) {
    switch (format) {
    case save_format::cart:
    case save_format::mupen64plus:
    case save_format::project64:
        return n64_save_kind_info(kind).extension;
    case save_format::ares:
        switch (kind) {
        case n64_save_kind::eeprom_4k:
        case n64_save_kind::eeprom_16k:
            return "eeprom";
        case n64_save_kind::sram_256k:
        case n64_save_kind::sram_768k:
            return "ram";
        case n64_save_kind::flash_1m:
            return "flash";
        case n64_save_kind::controller_pak:
            return "pak";
        }
        return "";
    case save_format::retroarch:
    case save_format::retroarch_parallel:
        return "srm";
    case save_format::dexdrive:
        return "n64";
    }
    return "";
}

// Used on the single-memory paths of decode_save and encode_save. The .srm branches there reverse
// SRAM and flash directly, so a change to this rule must be made in those branches too.
bool save_words_reversed(save_format format, n64_save_kind kind) {
    bool swapped_kind = kind == n64_save_kind::sram_256k || kind == n64_save_kind::sram_768k ||
                        kind == n64_save_kind::flash_1m;
    switch (format) {
    case save_format::mupen64plus:
    case save_format::project64:
    case save_format::retroarch:
    case save_format::retroarch_parallel:
        return swapped_kind;
    case save_format::cart:
    case save_format::ares:
    case save_format::dexdrive:
        return false;
    }
    return false;
}

// The byte pads a short part and decides whether a cut tail counts as data. The format matters for
// SRAM alone; the other kinds give one value whatever the format.
uint8_t save_blank_byte(save_format format, n64_save_kind kind) {
    switch (kind) {
    case n64_save_kind::eeprom_4k:
    case n64_save_kind::eeprom_16k:
        // Mupen64Plus's format_eeprom (src/device/cart/eeprom.c) and
        // Project64's CEeprom (N64System/Mips/Eeprom.cpp) fill with 0xFF.
        return 0xFF;
    case n64_save_kind::flash_1m:
        // format_flashram (src/device/cart/flashram.c); Project64 reads
        // past its .fla's end as 0xFF (N64System/Mips/FlashRam.cpp).
        return 0xFF;
    case n64_save_kind::sram_256k:
    case n64_save_kind::sram_768k:
        switch (format) {
        case save_format::mupen64plus:
        case save_format::project64:
        case save_format::retroarch:
        case save_format::retroarch_parallel:
            // format_sram (src/device/cart/sram.c) fills with 0x00;
            // Project64 keeps no blank SRAM and is given the same.
            return 0x00;
        case save_format::cart:
        case save_format::ares:
        case save_format::dexdrive:
            // ares allocates every save memory filled with ~0
            // (ares/memory/writable.hpp).
            return 0xFF;
        }
        return 0xFF;
    case n64_save_kind::controller_pak:
        // Serves to pad or cut a pak that is present. A pak that is absent is written from
        // mupen64plus_blank_pak instead.
        return 0x00;
    }
    return 0xFF;
}

// encode_save asks this before reporting a dropped part, and guess_save before listing a kind, so
// a true here makes a part vanish without a word.
bool save_part_is_blank(save_part part, std::span<const uint8_t> bytes) {
    // Accepts any repeated byte, so blanks of 0x00 and of 0xFF both pass without knowing which
    // format the part came from.
    if (bytes.empty() || all_alike(bytes))
        return true;
    switch (part) {
    case save_part::pak1:
    case save_part::pak2:
    case save_part::pak3:
    case save_part::pak4:
        // The length is tested first, so pak_is_blank sees nothing but a whole pak. A pak of
        // another length whose bytes differ counts as holding something.
        return bytes.size() == N64_CONTROLLER_PAK_BYTES && pak_is_blank(bytes);
    case save_part::eeprom:
    case save_part::sram:
    case save_part::flash:
        // For these memories one byte that differs from the others is enough to count as data, as
        // their content has no structure to check here.
        return false;
    }
    return false;
}

std::vector<uint8_t> mupen64plus_blank_pak() {
    // format_mempak (src/device/controllers/paks/mempak.c): the formatted
    // pak's first 272 bytes, then 00 03 to the end, which leaves the index
    // copy on page 2 with a sum of 0x03 where page 1 has 0x71.
    std::vector<uint8_t> pak = formatted_pak();
    // 0x110 is 272, the first byte after the part that is kept. The pak's length is even, so pak[i
    // + 1] stays in range.
    for (size_t i = 0x110; i < pak.size(); i += 2) {
        pak[i] = 0x00;
        pak[i + 1] = 0x03;
    }
    for (size_t offset : controller_pak::id_block_offsets) {
        // device id 0xFFFF, version 0xFF: the sums stay 0x6625, 0x99CD
        pak[offset + 0x18] = 0xFF;
        pak[offset + 0x19] = 0xFF;
        pak[offset + 0x1B] = 0xFF;
        // Taken after the three bytes above are set, so that the sums are worked out from the
        // block as it will be stored. Moving this up would use the old bytes.
        pak_id_sums sums = pak_id_block_sums(pak, offset);
        // Both sums go in high byte first: 0x6625 is stored as 66 25.
        pak[offset + 0x1C] = static_cast<uint8_t>(sums.sum >> 8);
        pak[offset + 0x1D] = static_cast<uint8_t>(sums.sum);
        pak[offset + 0x1E] = static_cast<uint8_t>(sums.inverted >> 8);
        pak[offset + 0x1F] = static_cast<uint8_t>(sums.inverted);
    }
    return pak;
}

// Refuses a kind the format lacks, then a wrong length, and then takes one of four layouts: .srm,
// four paks, DexDrive or a single memory. Parts come out in cart order whatever the file's order
// was.
bool decode_save(save_format format, n64_save_kind kind, std::span<const uint8_t> file,
                 save_contents& contents, std::vector<std::string>& lost, std::string& why) {
    // Cleared before the checks, so a refused file leaves no parts from an earlier call. lost is
    // not cleared: entries are added to what the caller passed.
    contents = save_contents{};
    size_t want = save_file_bytes(format, kind);
    const char* format_name = save_format_info(format).name;
    const char* memory = n64_save_kind_info(kind).memory;
    if (want == 0) {
        why = std::string(format_name) + " keeps no " + memory;
        return false;
    }
    bool shorter_allowed = format == save_format::project64 &&
                           (kind == n64_save_kind::eeprom_4k || kind == n64_save_kind::eeprom_16k);
    bool eeprom_kind = kind == n64_save_kind::eeprom_4k || kind == n64_save_kind::eeprom_16k;
    // Project64 may write a shorter .eep, and reads a 4 Kbit chip's from
    // a file of either size.
    if (shorter_allowed && file.size() > 0 && file.size() <= eeprom_bytes) {
        // A 700-byte file read as 16 Kbit is padded with 0xFF to 2,048; a 2,048-byte file read as
        // 4 Kbit is cut to 512, and its tail is reported unless it is all 0xFF. An empty file does
        // not come here and fails the length check below.
        contents.parts[static_cast<size_t>(save_part::eeprom)] =
            fitted(file, kind_bytes(kind), 0xFF, "the EEPROM", lost);
        return true;
    }
    // The slices and header reads below have no bounds checks of their own and depend on this
    // exact length.
    if (file.size() != want) {
        why = "it is " + std::to_string(file.size()) + " bytes, and a " + memory + " in " +
              format_name + " is " + std::to_string(want);
        return false;
    }
    if (const srm_layout_row* layout = srm_layout_of(format)) {
        std::vector<uint8_t> eeprom = slice(file, layout->offset[0], layout->eeprom_head);
        // For parallel-n64 the EEPROM is joined from 512 bytes at 0 and 1,536 at 0x48200. An
        // offset of 0 can stand for "no second piece" because the file's start is taken by the
        // first.
        if (layout->eeprom_rest_offset) {
            std::vector<uint8_t> rest =
                slice(file, layout->eeprom_rest_offset, eeprom_bytes - layout->eeprom_head);
            eeprom.insert(eeprom.end(), rest.begin(), rest.end());
        }
        // Cut to the chip's size when the caller asked for an EEPROM kind. For other kinds the
        // full 2,048 bytes are kept, as nothing says which chip it was.
        contents.parts[0] =
            eeprom_kind ? fitted(eeprom, kind_bytes(kind), 0xFF, "the EEPROM", lost) : eeprom;
        // All four paks are read, and SRAM and flash below, whatever kind was asked for;
        // encode_save later reports those the target cannot hold.
        for (save_part part : pak_parts)
            contents.parts[static_cast<size_t>(part)] =
                slice(file, layout->offset[static_cast<size_t>(part)], N64_CONTROLLER_PAK_BYTES);
        auto sram = static_cast<size_t>(save_part::sram);
        auto flash = static_cast<size_t>(save_part::flash);
        contents.parts[sram] = slice(file, layout->offset[sram], N64_SRAM_BYTES);
        contents.parts[flash] = slice(file, layout->offset[flash], N64_FLASH_BYTES);
        // These two sections are stored word-reversed, so they are turned back to cart order here;
        // the EEPROM and the paks are left alone.
        reverse_words(contents.parts[sram]);
        reverse_words(contents.parts[flash]);
        return true;
    }
    if (holds_pak_set(format, kind)) {
        // Pak n starts at n x 32,768, so pak3, with n = 2, is read from 65,536.
        for (size_t n = 0; n < pak_count; ++n)
            contents.parts[static_cast<size_t>(pak_parts[n])] =
                slice(file, n * N64_CONTROLLER_PAK_BYTES, N64_CONTROLLER_PAK_BYTES);
        return true;
    }
    if (format == save_format::dexdrive) {
        // The - 1 leaves out the literal's closing zero, so 11 bytes are compared.
        if (std::memcmp(file.data(), dexdrive::signature, sizeof dexdrive::signature - 1) != 0) {
            why = "it does not begin with DexDrive's \"123-456-STD\"";
            return false;
        }
        for (size_t i = 0; i < dexdrive::comment_count; ++i) {
            std::span<const uint8_t> comment = file.subspan(
                dexdrive::comments_offset + i * dexdrive::comment_bytes, dexdrive::comment_bytes);
            // A comment stops at its first zero; one with no zero takes the full 256 bytes and
            // does not run into the next.
            auto end = std::find(comment.begin(), comment.end(), 0);
            contents.comments[i].assign(comment.begin(), end);
        }
        contents.parts[static_cast<size_t>(save_part::pak1)] =
            slice(file, dexdrive::header_bytes, N64_CONTROLLER_PAK_BYTES);
        return true;
    }
    // What remains is a file of one memory. The bytes are copied because reversal works in place
    // and file is read-only.
    std::vector<uint8_t> bytes(file.begin(), file.end());
    if (save_words_reversed(format, kind))
        reverse_words(bytes);
    save_part part = save_part_of_kind(kind);
    // Mupen64Plus's .eep is 2,048 bytes even for a 4 Kbit chip, so here it is cut to 512, with
    // data in the tail reported.
    contents.parts[static_cast<size_t>(part)] =
        eeprom_kind ? fitted(bytes, kind_bytes(kind), 0xFF, "the EEPROM", lost) : bytes;
    return true;
}

// Works out which parts the target has room for, reports the others that hold data, then writes
// the file through the same four layouts that decode_save reads. Loss is reported, not refused: a
// file is returned either way.
std::vector<uint8_t> encode_save(save_format format, n64_save_kind kind,
                                 const save_contents& contents, std::vector<std::string>& lost) {
    std::array<bool, 7> held{};
    const srm_layout_row* layout = srm_layout_of(format);
    // An .srm has a place for each of the seven parts, so no part is dropped whole; one that is
    // too long can still be cut below.
    if (layout)
        held.fill(true);
    else if (holds_pak_set(format, kind))
        for (save_part part : pak_parts)
            held[static_cast<size_t>(part)] = true;
    else
        held[static_cast<size_t>(save_part_of_kind(kind))] = true;
    // Blank and absent parts are passed over, so converting a lone SRAM save does not complain of
    // four empty paks.
    for (size_t i = 0; i < held.size(); ++i)
        if (!held[i] && !save_part_is_blank(save_parts[i].part, contents.parts[i]))
            lost.push_back(part_words(save_parts[i].part) + ", which holds something");
    if (format != save_format::dexdrive)
        for (size_t i = 0; i < contents.comments.size(); ++i)
            if (!contents.comments[i].empty())
                lost.push_back("DexDrive comment " + std::to_string(i + 1) + " \"" +
                               contents.comments[i] + "\"");
    // Returns a vector by value, so the reversals below change a copy and leave contents as the
    // caller gave it.
    auto part_or_blank = [&](save_part part) {
        const std::vector<uint8_t>& bytes = contents.parts[static_cast<size_t>(part)];
        return bytes.empty() ? blank_part(format, part) : bytes;
    };

    bool eeprom_kind = kind == n64_save_kind::eeprom_4k || kind == n64_save_kind::eeprom_16k;
    std::vector<uint8_t> file;
    if (layout) {
        file.assign(srm_bytes, 0);
        // A 512-byte EEPROM is padded here with 0xFF to 2,048. guess_save relies on that fill to
        // recognise a 4 Kbit save in an .srm.
        std::vector<uint8_t> eeprom =
            fitted(part_or_blank(save_part::eeprom), eeprom_bytes, 0xFF, "the EEPROM", lost);
        // Splits what decode_save joins: the head goes at the file's start and, for parallel-n64,
        // the other 1,536 bytes go at 0x48200.
        std::copy_n(eeprom.begin(), layout->eeprom_head, file.begin());
        if (layout->eeprom_rest_offset)
            std::copy(eeprom.begin() + static_cast<ptrdiff_t>(layout->eeprom_head), eeprom.end(),
                      file.begin() + static_cast<ptrdiff_t>(layout->eeprom_rest_offset));
        for (save_part part : {save_part::pak1, save_part::pak2, save_part::pak3, save_part::pak4,
                               save_part::sram, save_part::flash}) {
            std::vector<uint8_t> bytes = part_or_blank(part);
            size_t want = part == save_part::sram    ? N64_SRAM_BYTES
                          : part == save_part::flash ? N64_FLASH_BYTES
                                                     : N64_CONTROLLER_PAK_BYTES;
            // Fitting keeps each copy within its section. Banked SRAM of 98,304 bytes is cut to
            // 32,768 here, and bytes 32768-98303 are reported if they are not blank.
            bytes = fitted(bytes, want, save_blank_byte(format, save_part_info(part).kind),
                           part_words(part), lost);
            // Done after fitting, so the byte range named in lost counts in cart order.
            if (part == save_part::sram || part == save_part::flash)
                reverse_words(bytes);
            std::copy(bytes.begin(), bytes.end(),
                      file.begin() +
                          static_cast<ptrdiff_t>(layout->offset[static_cast<size_t>(part)]));
        }
        return file;
    }
    if (holds_pak_set(format, kind)) {
        // Paks are appended without being fitted, so a part that is present must be 32,768 bytes
        // long for the next to start where decode_save looks for it.
        for (save_part part : pak_parts) {
            std::vector<uint8_t> bytes = part_or_blank(part);
            file.insert(file.end(), bytes.begin(), bytes.end());
        }
        return file;
    }
    if (format == save_format::dexdrive) {
        // Zeroes the whole header first; the bytes the signature and comments do not reach stay
        // zero, which is also what ends each comment.
        file.assign(dexdrive::header_bytes, 0);
        std::memcpy(file.data(), dexdrive::signature, sizeof dexdrive::signature - 1);
        for (size_t i = 0; i < contents.comments.size(); ++i) {
            const std::string& comment = contents.comments[i];
            // At most 255 of the 256 bytes are copied, so a zero remains after the longest
            // comment.
            std::copy_n(comment.begin(), std::min(comment.size(), dexdrive::comment_bytes - 1),
                        file.begin() + static_cast<ptrdiff_t>(dexdrive::comments_offset +
                                                              i * dexdrive::comment_bytes));
        }
        std::vector<uint8_t> pak = part_or_blank(save_part::pak1);
        file.insert(file.end(), pak.begin(), pak.end());
        return file;
    }
    save_part part = save_part_of_kind(kind);
    std::vector<uint8_t> bytes = part_or_blank(part);
    size_t want = save_file_bytes(format, kind);
    // The file's length decides the fit: a 512-byte EEPROM stays 512 for cart and is padded to
    // 2,048 for Mupen64Plus.
    file = fitted(bytes, want, eeprom_kind ? 0xFF : save_blank_byte(format, kind),
                  eeprom_kind ? "the EEPROM" : part_words(part), lost);
    // Reversal comes last, on the padded file, whose length is a multiple of four, so no byte is
    // left out of a word.
    if (save_words_reversed(format, kind))
        reverse_words(file);
    return file;
}

namespace {

// The extension may be in either case but must come without its dot: "MPK" matches, ".mpk" does
// not. The endings passed in must be lower case.
bool extension_is(std::string_view extension, std::initializer_list<const char*> endings) {
    std::string lower(extension);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ending : endings)
        if (lower == ending)
            return true;
    return false;
}

// Formed paks at a layout's four offsets.
unsigned formed_paks(std::span<const uint8_t> file, const srm_layout_row& layout) {
    unsigned formed = 0;
    // The file must be long enough for the layout's pak sections; guess_save calls this once the
    // length equals srm_bytes.
    for (save_part part : pak_parts)
        formed += pak_has_id_block(
            file.subspan(layout.offset[static_cast<size_t>(part)], N64_CONTROLLER_PAK_BYTES));
    return formed;
}

// Shared by the 32,768-byte and 131,072-byte cases of guess_save.
const std::string sram_order_unsure =
    "the content cannot tell the byte order of SRAM or flash: --from cart (cd64, ares) or "
    "--from mupen64plus (Mupen64Plus, Project64, word-reversed) settles it";

} // namespace

// Length is judged first, as it rules out most readings. Where one length fits several kinds a
// known ending outranks the content, and a pak's ID block is looked for when the ending does not
// decide. Two formats in the result come with unsure filled in.
save_guess guess_save(std::span<const uint8_t> file, std::string_view extension) {
    save_guess guess;
    size_t size = file.size();
    auto one = [&](n64_save_kind kind, std::vector<save_format> formats) {
        guess.kinds = {kind};
        guess.formats = std::move(formats);
    };
    if (size == srm_bytes) {
        // Both layouts have the same length, but pak1 starts at 0x800 in one and 0x200 in the
        // other, so ID blocks turn up at the right layout's offsets. The layout with more of them
        // wins, and a tie, including none at all, is unsure.
        unsigned next = formed_paks(file, srm_layouts[0]);
        unsigned parallel = formed_paks(file, srm_layouts[1]);
        if (next > parallel)
            guess.formats = {save_format::retroarch};
        else if (parallel > next)
            guess.formats = {save_format::retroarch_parallel};
        else {
            guess.formats = {save_format::retroarch, save_format::retroarch_parallel};
            guess.unsure = "no formatted pak tells its layout: --from retroarch or "
                           "--from retroarch-parallel settles it";
        }
        save_contents contents;
        std::vector<std::string> lost;
        std::string why;
        // The 16 Kbit kind keeps all 2,048 EEPROM bytes for the test below. The result can be
        // ignored: the length already matches, so decoding cannot fail. On a tie the kinds come
        // from the first format, retroarch.
        decode_save(guess.formats[0], n64_save_kind::eeprom_16k, file, contents, lost, why);
        for (const auto& row : save_parts) {
            const std::vector<uint8_t>& bytes = contents.parts[static_cast<size_t>(row.part)];
            if (save_part_is_blank(row.part, bytes))
                continue;
            n64_save_kind kind = row.kind;
            // A save that uses the first 512 bytes alone, with 0xFF after them, is taken for a 4
            // Kbit chip.
            if (row.part == save_part::eeprom &&
                std::all_of(bytes.begin() + 512, bytes.end(), [](uint8_t b) { return b == 0xFF; }))
                kind = n64_save_kind::eeprom_4k;
            // Keeps kinds unique: four used paks add controller_pak once. An .srm with every part
            // blank leaves kinds empty.
            if (std::find(guess.kinds.begin(), guess.kinds.end(), kind) == guess.kinds.end())
                guess.kinds.push_back(kind);
        }
        return guess;
    }
    // The length test must stay in front, since memcmp would read beyond a shorter file.
    if (size == dexdrive::header_bytes + N64_CONTROLLER_PAK_BYTES &&
        std::memcmp(file.data(), dexdrive::signature, sizeof dexdrive::signature - 1) == 0) {
        one(n64_save_kind::controller_pak, {save_format::dexdrive});
        return guess;
    }
    switch (size) {
    case 512:
        one(n64_save_kind::eeprom_4k, {save_format::cart});
        return guess;
    case N64_EEPROM_BYTES:
        one(n64_save_kind::eeprom_16k, {save_format::cart});
        return guess;
    case N64_SRAM_BYTES: {
        // A pak and plain SRAM are both 32,768 bytes. "mpk" or "pak" settles it as a pak and "sra"
        // or "ram" as SRAM; with another ending the ID block decides.
        bool pak = extension_is(extension, {"mpk", "pak"}) ||
                   (!extension_is(extension, {"sra", "ram"}) && pak_has_id_block(file));
        if (pak) {
            one(n64_save_kind::controller_pak, {save_format::cart});
        } else if (extension_is(extension, {"ram"})) {
            one(n64_save_kind::sram_256k, {save_format::ares});
        } else {
            one(n64_save_kind::sram_256k, {save_format::cart, save_format::mupen64plus});
            guess.unsure = sram_order_unsure;
        }
        return guess;
    }
    case N64_BANKED_SRAM_BYTES:
        // "ram" is the ares ending, and ares keeps cart order, so the byte order is known and
        // unsure stays empty.
        if (extension_is(extension, {"ram"})) {
            one(n64_save_kind::sram_768k, {save_format::ares});
        } else {
            one(n64_save_kind::sram_768k, {save_format::cart, save_format::project64});
            guess.unsure = "the content cannot tell the byte order of banked SRAM: --from cart "
                           "or --from project64 (word-reversed) settles it";
        }
        return guess;
    case N64_FLASH_BYTES: {
        // Flash and a set of four paks are both 131,072 bytes. Without a telling ending the first
        // pak's ID block decides; the other three are not looked at.
        bool paks = extension_is(extension, {"mpk"}) ||
                    (!extension_is(extension, {"fla", "flash"}) &&
                     pak_has_id_block(file.first(N64_CONTROLLER_PAK_BYTES)));
        if (paks) {
            one(n64_save_kind::controller_pak, {save_format::mupen64plus});
        } else if (extension_is(extension, {"flash"})) {
            one(n64_save_kind::flash_1m, {save_format::ares});
        } else {
            one(n64_save_kind::flash_1m, {save_format::cart, save_format::mupen64plus});
            guess.unsure = sram_order_unsure;
        }
        return guess;
    }
    default:
        break;
    }
    // Reached by lengths not matched above, so 512 itself has already returned. 300 bytes is read
    // as 4 Kbit and 700 as 16 Kbit, and decode_save pads either with 0xFF.
    if (size > 0 && size < N64_EEPROM_BYTES && extension_is(extension, {"eep"})) {
        one(size <= 512 ? n64_save_kind::eeprom_4k : n64_save_kind::eeprom_16k,
            {save_format::project64});
        return guess;
    }
    // kinds and formats stay empty here, so a caller must check them before taking a first
    // element.
    guess.unsure = std::to_string(size) + " bytes is the size of no save file cd64-save knows";
    return guess;
}
