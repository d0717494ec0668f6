// SPDX-License-Identifier: GPL-3.0-or-later
// Names from files on their way to a terminal and into JSON: control
// sequences never reach the terminal, UTF-8 stays itself, and a byte that is
// not UTF-8 is escaped so that it can be given back.

#include "rom/shown_text.h"
#include "rom_image.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Feeds strings of arbitrary bytes to terminal_text and json_string and compares both results,
// then checks the same filtering in the output of cd64-rom info. Each shown_case row holds one
// input with its two expected forms, and a single test body checks the pair. The last test puts
// control sequences into two fields of a catalogue entry and looks for them in the plain and the
// JSON output of the program.
struct shown_case {
    const char* name;
    // May hold any byte, NUL included. The newline_and_nul row gives the length 5 itself, because
    // building from the bare literal would stop at the NUL and lose the "c".
    std::string text;
    // One question mark stands for each control character, so the two bytes C2 9B give a single
    // one. Bytes that are not valid UTF-8 are replaced one by one: E2 98 at the end gives two.
    std::string terminal;
    std::string json; // without the quotes
};

void PrintTo(const shown_case& row, std::ostream* out) {
    *out << row.name;
}

class ShownText : public ::testing::TestWithParam<shown_case> {};

TEST_P(ShownText, OnATerminalAndInJson) {
    EXPECT_EQ(terminal_text(GetParam().text), GetParam().terminal);
    EXPECT_EQ(json_string(GetParam().text), "\"" + GetParam().json + "\"");
}

// The invalid rows each break a different rule of UTF-8: C0 AF is an overlong slash, ED A0 80
// would be the surrogate U+D800, and F4 90 80 80 would be U+110000, one past the last code point.
// The literal in delete_and_c1_control is split because a hex escape swallows every hex digit
// after it: \x7Fb would be read as one number.
INSTANTIATE_TEST_SUITE_P(
    Names, ShownText,
    ::testing::Values(shown_case{.name = "ascii",
                                 .text = "Mario (U) [!]",
                                 .terminal = "Mario (U) [!]",
                                 .json = "Mario (U) [!]"},
                      shown_case{.name = "quote_and_backslash",
                                 .text = "a\"b\\c",
                                 .terminal = "a\"b\\c",
                                 .json = "a\\\"b\\\\c"},
                      shown_case{.name = "utf8_two_three_four_bytes",
                                 .text = "Pok\xC3\xA9mon \xE2\x98\x85 \xF0\x9F\x8E\xAE",
                                 .terminal = "Pok\xC3\xA9mon \xE2\x98\x85 \xF0\x9F\x8E\xAE",
                                 .json = "Pok\xC3\xA9mon \xE2\x98\x85 \xF0\x9F\x8E\xAE"},
                      shown_case{.name = "terminal_title_sequence",
                                 .text = "A\x1B]0;owned\x07Z",
                                 .terminal = "A?]0;owned?Z",
                                 .json = "A\\u001B]0;owned\\u0007Z"},
                      shown_case{.name = "delete_and_c1_control",
                                 .text = "a\x7F"
                                         "b\xC2\x9B"
                                         "c",
                                 .terminal = "a?b?c",
                                 .json = "a\\u007Fb\\u009Bc"},
                      shown_case{.name = "latin1_byte",
                                 .text = "Pok\xE9mon",
                                 .terminal = "Pok?mon",
                                 .json = "Pok\\uDCE9mon"},
                      shown_case{.name = "stray_continuation",
                                 .text = "\x80x",
                                 .terminal = "?x",
                                 .json = "\\uDC80x"},
                      shown_case{.name = "cut_short_at_the_end",
                                 .text = "x\xE2\x98",
                                 .terminal = "x??",
                                 .json = "x\\uDCE2\\uDC98"},
                      shown_case{.name = "overlong_slash",
                                 .text = "\xC0\xAF",
                                 .terminal = "??",
                                 .json = "\\uDCC0\\uDCAF"},
                      shown_case{.name = "surrogate_encoded",
                                 .text = "\xED\xA0\x80",
                                 .terminal = "???",
                                 .json = "\\uDCED\\uDCA0\\uDC80"},
                      shown_case{.name = "past_u10ffff",
                                 .text = "\xF4\x90\x80\x80",
                                 .terminal = "????",
                                 .json = "\\uDCF4\\uDC90\\uDC80\\uDC80"},
                      shown_case{.name = "newline_and_nul",
                                 .text = std::string("a\nb\0c", 5),
                                 .terminal = "a?b?c",
                                 .json = "a\\u000Ab\\u0000c"}),
    [](const auto& row) { return std::string(row.param.name); });

// A catalogue's name reaches neither the terminal's title nor a script
// garbled.
TEST(InfoNames, ACatalogueNameIsFilteredForTheTerminalAndWholeInJson) {
    scratch_dir dir;
    bytes native = make_rom_image(1 << 20);
    write_file(dir / "game.z64", native);
    // Two different fields carry an escape sequence, one that sets the window's title and one that
    // clears the screen, so filtering the name alone would not be enough. The entry is keyed by
    // the MD5 of the image just written, without which info would not find it.
    write_text(
        dir / "cat.ini",
        catalogue_entry_text(md5_hex(native), {"GoodName=Pok\xC3\xA9 \x1B]0;owned\x07 (U) [!]",
                                               "Players=2\x1B[2J"}));
    program_result text =
        run_program(cd64_rom_path(), {"info", "--catalog", dir / "cat.ini", dir / "game.z64"});
    // Stops here on failure, since the searches below mean nothing if the program printed no
    // report.
    ASSERT_EQ(text.status, 0) << text.err;
    // Searches the whole output, so an escape character in any line fails the test, not only one
    // in the two fields above.
    EXPECT_EQ(text.out.find('\x1B'), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("catalogue:   Pok\xC3\xA9 ?]0;owned? (U) [!]\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("players:     2?[2J\n"), std::string::npos) << text.out;
    program_result json = run_program(
        cd64_rom_path(), {"info", "--json", "--catalog", dir / "cat.ini", dir / "game.z64"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"catalogue\":\"Pok\xC3\xA9 \\u001B]0;owned\\u0007 (U) [!]\""),
              std::string::npos)
        << json.out;
}

} // namespace
