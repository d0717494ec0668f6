// SPDX-License-Identifier: GPL-3.0-or-later
// Each emulator's save file against files built from the documented
// layouts: read to the cart's bytes and written back byte for byte, what
// is dropped, and what size, content and name tell of a file.

#include "n64/controller_pak.h"
#include "n64/save_format.h"
#include "save_fixtures.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The value of the enum has to equal the row's index, so a row added or moved in just one of the
// two places fails here. Each name must also lead back to its own format.
TEST(SaveFormats, RowsStandInTheOrderOfTheEnumAndNameThemselves) {
    for (size_t i = 0; i < std::size(save_formats); ++i) {
        EXPECT_EQ(static_cast<size_t>(save_formats[i].format), i);
        EXPECT_EQ(save_format_named(save_formats[i].name), save_formats[i].format);
    }
    for (size_t i = 0; i < std::size(save_parts); ++i)
        EXPECT_EQ(static_cast<size_t>(save_parts[i].part), i);
    // A name that isn't in the table gives an empty optional, not some default format.
    EXPECT_FALSE(save_format_named("pj64").has_value());
}

TEST(SaveFormats, SrmLayoutsAreTheCoresStructs) {
    // mupen64plus-next: eeprom 0x800, four paks, sram, flash; 296,960 bytes.
    const srm_layout_row* next = srm_layout_of(save_format::retroarch);
    ASSERT_NE(next, nullptr);
    // The offsets add up: the EEPROM's 0x800 and four paks of 0x8000 put the SRAM at 0x20800, and
    // its 0x8000 bytes put the flash at 0x28800.
    EXPECT_EQ(next->offset[static_cast<size_t>(save_part::pak1)], 0x800u);
    EXPECT_EQ(next->offset[static_cast<size_t>(save_part::pak4)], 0x800u + 3 * 0x8000);
    EXPECT_EQ(next->offset[static_cast<size_t>(save_part::sram)], 0x20800u);
    EXPECT_EQ(next->offset[static_cast<size_t>(save_part::flash)], 0x28800u);
    EXPECT_EQ(next->offset[static_cast<size_t>(save_part::flash)] + N64_FLASH_BYTES, srm_bytes);
    const srm_layout_row* parallel = srm_layout_of(save_format::retroarch_parallel);
    ASSERT_NE(parallel, nullptr);
    EXPECT_EQ(parallel->offset[static_cast<size_t>(save_part::pak1)], 0x200u);
    EXPECT_EQ(parallel->offset[static_cast<size_t>(save_part::sram)], 0x20200u);
    EXPECT_EQ(parallel->offset[static_cast<size_t>(save_part::flash)], 0x28200u);
    // This layout keeps 512 bytes of EEPROM in front, which moves each later section down by 1536
    // bytes. The other 1536 of the 2048 come after the flash, so both layouts have the same total
    // size and size alone can't tell them apart.
    EXPECT_EQ(parallel->eeprom_rest_offset + 1536, srm_bytes);
    // A format that isn't an .srm layout has no row, so callers must expect a null pointer.
    EXPECT_EQ(srm_layout_of(save_format::mupen64plus), nullptr);
}

struct format_kind {
    save_format format;
    n64_save_kind kind;
};

void PrintTo(const format_kind& row, std::ostream* out) {
    *out << save_format_info(row.format).name << "_" << n64_save_kind_info(row.kind).name;
}

// A size of 0 means that the format can't hold this kind of save. Pairs come from the tables
// themselves, so a new format or kind is tested without a change here.
std::vector<format_kind> every_held_pair() {
    std::vector<format_kind> rows;
    for (const auto& format : save_formats)
        for (const auto& kind : n64_save_kinds)
            if (save_file_bytes(format.format, kind.kind) != 0)
                rows.push_back({format.format, kind.kind});
    return rows;
}

// GoogleTest takes only letters, digits and underscores in the name of a parameterized test, so
// hyphens from the tables are replaced.
std::string row_name(const format_kind& row) {
    std::string name =
        std::string(save_format_info(row.format).name) + "_" + n64_save_kind_info(row.kind).name;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

// The plain SaveFileLayout tests below stay apart from these cases, whose suite is named
// Files/SaveFileLayout after the instantiation's prefix.
class SaveFileLayout : public ::testing::TestWithParam<format_kind> {};

// Goes both ways for each pair: the file must decode to the cart's bytes, and encoding what was
// decoded must give the same file again. Nothing may be reported as lost on either way.
TEST_P(SaveFileLayout, ReadsToTheCartsBytesAndWritesTheSameFileBack) {
    bytes cart = fixture_save(GetParam().kind);
    bytes file = fixture_file(GetParam().format, GetParam().kind, cart);
    // Ties the fixture to the table: the file built from the layout must have the size that the
    // table gives for the pair.
    EXPECT_EQ(file.size(), save_file_bytes(GetParam().format, GetParam().kind));
    save_contents contents;
    std::vector<std::string> lost;
    std::string why;
    ASSERT_TRUE(decode_save(GetParam().format, GetParam().kind, file, contents, lost, why)) << why;
    // The kind decides which part holds the bytes, and the part's enum value is its index in
    // parts.
    EXPECT_EQ(contents.parts[static_cast<size_t>(save_part_of_kind(GetParam().kind))], cart);
    EXPECT_TRUE(lost.empty()) << ::testing::PrintToString(lost);
    EXPECT_EQ(encode_save(GetParam().format, GetParam().kind, contents, lost), file);
    EXPECT_TRUE(lost.empty()) << ::testing::PrintToString(lost);
    // Written from the cart's bytes alone, the rest blank as the emulator has it.
    save_contents alone;
    // No other part is filled in, unlike in the contents decoded above, so encode_save has to
    // supply the blank rest by itself.
    alone.parts[static_cast<size_t>(save_part_of_kind(GetParam().kind))] = cart;
    EXPECT_EQ(encode_save(GetParam().format, GetParam().kind, alone, lost), file);
}

INSTANTIATE_TEST_SUITE_P(Files, SaveFileLayout, ::testing::ValuesIn(every_held_pair()),
                         [](const auto& row) { return row_name(row.param); });

// The file offered has the right length, 98304 bytes = 768 Kbit, and isn't empty, so the refusal
// is due to the format and not to the file.
TEST(SaveFileLayout, FormatsThatKeepNoBankedSramSaySo) {
    for (save_format format : {save_format::mupen64plus, save_format::retroarch,
                               save_format::retroarch_parallel, save_format::dexdrive}) {
        EXPECT_EQ(save_file_bytes(format, n64_save_kind::sram_768k), 0u);
        save_contents contents;
        std::vector<std::string> lost;
        std::string why;
        EXPECT_FALSE(
            decode_save(format, n64_save_kind::sram_768k, bytes(98304, 1), contents, lost, why));
        EXPECT_NE(why.find("keeps no SRAM 768 Kbit"), std::string::npos) << why;
    }
}

// A file of 2048 bytes read as a 4 Kbit EEPROM keeps its first 512. Decoding still succeeds, so a
// caller learns of the cut from the list of losses and not from the result.
TEST(SaveFileLayout, ACutTailThatHoldsSomethingIsNamedAsLost) {
    bytes eep = pattern_bytes(2048, 3);
    save_contents contents;
    std::vector<std::string> lost;
    std::string why;
    ASSERT_TRUE(
        decode_save(save_format::mupen64plus, n64_save_kind::eeprom_4k, eep, contents, lost, why));
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0], "the EEPROM's bytes 512-2047, which hold something");
    EXPECT_EQ(contents.parts[0], bytes(eep.begin(), eep.begin() + 512));
}

// Decoding reads the sections of the whole file, and the loss arises when SRAM alone is written in
// the cart's format. The exact comparison also shows that the pak is named once over both calls
// and that the blank sections aren't named.
TEST(SaveFileLayout, AnSrmSectionOtherThanTheOneTakenIsLostWhenItHoldsSomething) {
    bytes srm = fixture_srm(save_format::retroarch, {{save_part::sram, pattern_bytes(32768, 5)},
                                                     {save_part::pak2, fixture_pak(two_notes())}});
    save_contents contents;
    std::vector<std::string> lost;
    std::string why;
    ASSERT_TRUE(
        decode_save(save_format::retroarch, n64_save_kind::sram_256k, srm, contents, lost, why));
    encode_save(save_format::cart, n64_save_kind::sram_256k, contents, lost);
    EXPECT_EQ(lost, std::vector<std::string>{"pak2 (controller pak), which holds something"});
}

// The 300 bytes are kept and filled up with 0xFF to the 512 of a 4 Kbit EEPROM.
TEST(SaveFileLayout, ProjectSixtyFourMayKeepAShorterEep) {
    bytes eep = pattern_bytes(300, 9);
    save_contents contents;
    std::vector<std::string> lost;
    std::string why;
    ASSERT_TRUE(
        decode_save(save_format::project64, n64_save_kind::eeprom_4k, eep, contents, lost, why));
    bytes expected = eep;
    expected.resize(512, 0xFF);
    EXPECT_EQ(contents.parts[0], expected);
}

// Several formats in a row mean that the file alone doesn't settle which one it is, and empty
// lists mean that nothing was recognized. When sure is set, the guess must come without a text on
// what is unsure.
struct guess_case {
    const char* name;
    bytes file;
    const char* extension;
    std::vector<n64_save_kind> kinds;
    std::vector<save_format> formats;
    bool sure;
};

void PrintTo(const guess_case& row, std::ostream* out) {
    *out << row.name;
}

class SaveGuess : public ::testing::TestWithParam<guess_case> {};

// The lists are compared as vectors, so the order of the candidates counts as well.
TEST_P(SaveGuess, TellsKindAndFormatOrWhatSettlesThem) {
    save_guess guess = guess_save(GetParam().file, GetParam().extension);
    EXPECT_EQ(guess.kinds, GetParam().kinds);
    EXPECT_EQ(guess.formats, GetParam().formats);
    EXPECT_EQ(guess.unsure.empty(), GetParam().sure) << guess.unsure;
}

using k = n64_save_kind;
using f = save_format;

// Size, name and content each decide some rows. 32768 bytes are ares SRAM as "ram" but could be in
// either of two formats as "sra". A sound pak is known by its content even as "bin", while a
// pattern of the same size is taken for a pak by the name "MPK", in capitals too. An .eep of 200
// bytes, shorter than 512, points to Project64. An .srm of zeros fits both layouts and shows no
// kind, and 1000 bytes are the size of no save.
INSTANTIATE_TEST_SUITE_P(
    Files, SaveGuess,
    ::testing::Values(
        guess_case{.name = "eeprom_4k",
                   .file = pattern_bytes(512),
                   .extension = "eep",
                   .kinds = {k::eeprom_4k},
                   .formats = {f::cart},
                   .sure = true},
        guess_case{.name = "eeprom_16k",
                   .file = pattern_bytes(2048),
                   .extension = "eep",
                   .kinds = {k::eeprom_16k},
                   .formats = {f::cart},
                   .sure = true},
        guess_case{.name = "short_project64_eep",
                   .file = pattern_bytes(200),
                   .extension = "eep",
                   .kinds = {k::eeprom_4k},
                   .formats = {f::project64},
                   .sure = true},
        guess_case{.name = "sram_order_unknown",
                   .file = pattern_bytes(32768),
                   .extension = "sra",
                   .kinds = {k::sram_256k},
                   .formats = {f::cart, f::mupen64plus},
                   .sure = false},
        guess_case{.name = "ares_ram",
                   .file = pattern_bytes(32768),
                   .extension = "ram",
                   .kinds = {k::sram_256k},
                   .formats = {f::ares},
                   .sure = true},
        guess_case{.name = "pak_by_content",
                   .file = fixture_pak(two_notes()),
                   .extension = "bin",
                   .kinds = {k::controller_pak},
                   .formats = {f::cart},
                   .sure = true},
        guess_case{.name = "pak_by_name",
                   .file = pattern_bytes(32768),
                   .extension = "MPK",
                   .kinds = {k::controller_pak},
                   .formats = {f::cart},
                   .sure = true},
        guess_case{.name = "banked_sram",
                   .file = pattern_bytes(98304),
                   .extension = "sra",
                   .kinds = {k::sram_768k},
                   .formats = {f::cart, f::project64},
                   .sure = false},
        guess_case{.name = "flash",
                   .file = pattern_bytes(131072),
                   .extension = "fla",
                   .kinds = {k::flash_1m},
                   .formats = {f::cart, f::mupen64plus},
                   .sure = false},
        guess_case{
            .name = "mupen_four_paks",
            .file = fixture_file(f::mupen64plus, k::controller_pak, fixture_pak(two_notes())),
            .extension = "bin",
            .kinds = {k::controller_pak},
            .formats = {f::mupen64plus},
            .sure = true},
        guess_case{.name = "dexdrive",
                   .file = fixture_file(f::dexdrive, k::controller_pak, fixture_pak(two_notes())),
                   .extension = "n64",
                   .kinds = {k::controller_pak},
                   .formats = {f::dexdrive},
                   .sure = true},
        guess_case{.name = "srm_next",
                   .file = fixture_srm(f::retroarch, {{save_part::flash, pattern_bytes(131072)}}),
                   .extension = "srm",
                   .kinds = {k::flash_1m},
                   .formats = {f::retroarch},
                   .sure = true},
        guess_case{
            .name = "srm_parallel_eeprom_4k",
            .file = fixture_srm(f::retroarch_parallel, {{save_part::eeprom, pattern_bytes(512)}}),
            .extension = "srm",
            .kinds = {k::eeprom_4k},
            .formats = {f::retroarch_parallel},
            .sure = true},
        guess_case{.name = "srm_without_paks",
                   .file = bytes(srm_bytes, 0),
                   .extension = "srm",
                   .kinds = {},
                   .formats = {f::retroarch, f::retroarch_parallel},
                   .sure = false},
        guess_case{.name = "no_save_size",
                   .file = pattern_bytes(1000),
                   .extension = "sav",
                   .kinds = {},
                   .formats = {},
                   .sure = false}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
