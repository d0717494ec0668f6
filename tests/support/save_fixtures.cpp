// SPDX-License-Identifier: GPL-3.0-or-later
#include "save_fixtures.h"

#include <algorithm>
#include <cstring>

// Builds save files from cart-order bytes, spelling out each layout by hand. fixture_save makes
// the contents, a controller pak through fixture_pak or a seeded pattern, and fixture_file wraps
// them in a format, going through fixture_srm for the two RetroArch ones. The shared step is this
// reversal of each whole 4-byte word, where 01 02 03 04 becomes 04 03 02 01 and a tail of fewer
// than four bytes stays put; applied twice it gives the input back.
bytes reversed_words(bytes data) {
    for (size_t i = 0; i + 4 <= data.size(); i += 4) {
        std::swap(data[i], data[i + 3]);
        std::swap(data[i + 1], data[i + 2]);
    }
    return data;
}

namespace {

void put16(bytes& pak, size_t at, uint16_t value) {
    pak[at] = static_cast<uint8_t>(value >> 8);
    pak[at + 1] = static_cast<uint8_t>(value);
}

} // namespace

void put_id_sums(bytes& pak, size_t offset) {
    // Both sums wrap at 16 bits. For fixture_pak's ID block the words add up to 0xE359, and 0xFFF2
    // minus that stores 0x1C99.
    uint16_t sum = 0;
    for (size_t i = 0; i < 28; i += 2)
        sum = static_cast<uint16_t>(sum + (pak[offset + i] << 8 | pak[offset + i + 1]));
    put16(pak, offset + 0x1C, sum);
    put16(pak, offset + 0x1E, static_cast<uint16_t>(0xFFF2 - sum));
}

void put_index(bytes& pak, const std::array<uint16_t, 128>& next) {
    for (size_t page : {1u, 2u}) {
        size_t base = page * 256;
        // Entry 5 sits at byte 0x0A, just where the sum begins, so the entries have to be written
        // before it is taken. The sum goes to byte 1, outside the range it covers.
        for (size_t p = 5; p < 128; ++p)
            put16(pak, base + 2 * p, next[p]);
        uint8_t sum = 0;
        for (size_t i = 0x0A; i < 0x100; ++i)
            sum = static_cast<uint8_t>(sum + pak[base + i]);
        pak[base + 1] = sum;
    }
}

// Needs at least four characters of game code, two of publisher and one page. The first page goes
// into byte 7 alone, and the extension must fit the four bytes before the name.
bytes fixture_entry(const fixture_note& note) {
    bytes entry(32, 0);
    std::memcpy(entry.data(), note.game_code.data(), 4);
    std::memcpy(entry.data() + 4, note.publisher.data(), 2);
    entry[7] = static_cast<uint8_t>(note.pages.front());
    entry[8] = 0x02;
    std::copy(note.extension.begin(), note.extension.end(), entry.begin() + 0x0C);
    std::copy(note.name.begin(), note.name.end(), entry.begin() + 0x10);
    return entry;
}

bytes fixture_note_data(const fixture_note& note) {
    return pattern_bytes(note.pages.size() * 256, note.seed);
}

bytes fixture_pak(const std::vector<fixture_note>& notes) {
    bytes pak(32768, 0);
    const uint8_t serial[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    std::copy(std::begin(serial), std::end(serial), pak.begin() + 0x20);
    put16(pak, 0x20 + 0x18, 0x0001); // device id
    pak[0x20 + 0x1A] = 0x01;         // banks
    pak[0x20 + 0x1B] = 0x00;         // version
    // The sums go in before the block is copied, so the copies at 0x60, 0x80 and 0xC0 carry them
    // too.
    put_id_sums(pak, 0x20);
    for (size_t copy : {0x60u, 0x80u, 0xC0u})
        std::copy_n(pak.begin() + 0x20, 32, pak.begin() + copy);
    std::array<uint16_t, 128> next{};
    // Pages of no note keep 0x0003. A note's pages are chained, with 0x0001 at the end: pages 12,
    // 9 give next[12] = 9 and next[9] = 1.
    next.fill(0x0003);
    for (size_t n = 0; n < notes.size(); ++n) {
        const fixture_note& note = notes[n];
        for (size_t i = 0; i < note.pages.size(); ++i)
            next[note.pages[i]] =
                i + 1 < note.pages.size() ? static_cast<uint16_t>(note.pages[i + 1]) : 0x0001;
        bytes entry = fixture_entry(note);
        // Entries start at byte 0x300, 32 bytes each, so there is room for 16 before page 5 at
        // 0x500.
        std::copy(entry.begin(), entry.end(), pak.begin() + 3 * 256 + n * 32);
        bytes data = fixture_note_data(note);
        for (size_t i = 0; i < note.pages.size(); ++i)
            std::copy_n(data.begin() + i * 256, 256, pak.begin() + note.pages[i] * 256);
    }
    put_index(pak, next);
    return pak;
}

std::vector<fixture_note> two_notes() {
    // SUPER MARIO 64: S=44 U=46 P=41 E=30 R=43 space=15 M=38 A=26 I=34 O=40
    // 6=22 4=20; ZELDA: Z=51 E=30 L=37 D=29 A=26, extension A=26.
    return {
        {.game_code = "NSME",
         .publisher = "01",
         .name = {44, 46, 41, 30, 43, 15, 38, 26, 43, 34, 40, 15, 22, 20},
         .extension = {},
         .pages = {5, 6, 7},
         .seed = 11},
        {.game_code = "CZLE",
         .publisher = "01",
         .name = {51, 30, 37, 29, 26},
         .extension = {26},
         .pages = {12, 9},
         .seed = 12},
    };
}

bytes fixture_save(n64_save_kind kind) {
    if (kind == n64_save_kind::controller_pak)
        return fixture_pak(two_notes());
    // Adding the kind to the seed gives each kind its own pattern.
    return pattern_bytes(n64_save_kind_info(kind).bytes, 40 + static_cast<uint32_t>(kind));
}

namespace {

// Which kinds are word-swapped and which .srm section holds each kind are
// written out again here from the layouts, not taken from save_format: a
// fixture built with the code's own mapping would agree with any fault in it.
bool swapped_kind(n64_save_kind kind) {
    return kind == n64_save_kind::sram_256k || kind == n64_save_kind::sram_768k ||
           kind == n64_save_kind::flash_1m;
}

save_part part_of(n64_save_kind kind) {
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

} // namespace

bytes fixture_srm(save_format layout, const std::map<save_part, bytes>& sections) {
    // Both layouts fill 0x48800 (296960) bytes. The parallel one leaves only 512 bytes for the
    // EEPROM at the front, so the paks move up to 0x200 and the other 1536 EEPROM bytes go to the
    // end at 0x48200.
    bool parallel = layout == save_format::retroarch_parallel;
    // Offsets as the table of the two cores' save_memory_data.
    size_t eeprom = 0, pak = parallel ? 0x200 : 0x800, sram = parallel ? 0x20200 : 0x20800,
           flash = parallel ? 0x28200 : 0x28800, rest = 0x48200;
    bytes srm(296960, 0);
    bytes blank_pak = mupen64plus_blank_pak();
    auto get = [&](save_part part, bytes blank) {
        auto found = sections.find(part);
        bytes data = found == sections.end() ? blank : found->second;
        // Sections are cut or padded to the blank's size, so a 512-byte EEPROM becomes 2048 bytes
        // with 0xFF behind it.
        data.resize(blank.size(), blank.back());
        return data;
    };
    bytes e = get(save_part::eeprom, bytes(2048, 0xFF));
    if (parallel) {
        std::copy_n(e.begin(), 512, srm.begin() + eeprom);
        std::copy(e.begin() + 512, e.end(), srm.begin() + rest);
    } else {
        std::copy(e.begin(), e.end(), srm.begin() + eeprom);
    }
    for (unsigned n = 0; n < 4; ++n) {
        // Counts up from pak1, so the four pak values of save_part must be consecutive.
        bytes p = get(static_cast<save_part>(static_cast<int>(save_part::pak1) + n), blank_pak);
        std::copy(p.begin(), p.end(), srm.begin() + pak + n * 0x8000);
    }
    bytes s = reversed_words(get(save_part::sram, bytes(32768, 0x00)));
    std::copy(s.begin(), s.end(), srm.begin() + sram);
    bytes f = reversed_words(get(save_part::flash, bytes(131072, 0xFF)));
    std::copy(f.begin(), f.end(), srm.begin() + flash);
    return srm;
}

bytes fixture_file(save_format format, n64_save_kind kind, const bytes& cart) {
    switch (format) {
    case save_format::cart:
    case save_format::ares:
        return cart;
    case save_format::project64:
        return swapped_kind(kind) ? reversed_words(cart) : cart;
    case save_format::mupen64plus: {
        if (kind == n64_save_kind::controller_pak) {
            bytes file = cart;
            bytes blank = mupen64plus_blank_pak();
            // The file holds four paks: the one given first, then three blank.
            for (int n = 0; n < 3; ++n)
                file.insert(file.end(), blank.begin(), blank.end());
            return file;
        }
        bytes file = swapped_kind(kind) ? reversed_words(cart) : cart;
        if (kind == n64_save_kind::eeprom_4k)
            file.resize(2048, 0xFF);
        return file;
    }
    case save_format::retroarch:
    case save_format::retroarch_parallel:
        return fixture_srm(format, {{part_of(kind), cart}});
    case save_format::dexdrive: {
        bytes file(4160, 0);
        std::memcpy(file.data(), "123-456-STD", 11);
        file.insert(file.end(), cart.begin(), cart.end());
        return file;
    }
    }
    return cart;
}
