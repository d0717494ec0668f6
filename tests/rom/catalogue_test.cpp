// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue of known dumps: its RefMD5 chains, its refusals, and the
// real one Debian installs.

#include "rom/rom_catalogue.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

namespace {

// Stand as section names and RefMD5 values: 32 hexadecimal digits, the length of an MD5 in text.
const std::string a(32, 'A'), b(32, 'B'), c(32, 'C');

// A names B and B names C. A takes SaveType=SRAM from B, the nearer one, though C says None;
// Mempak and CRC, which B lacks, reach A from C through B.
TEST(Catalogue, ChainsOfRefMd5TakeEachKeyFromTheNearestEntryThatSetsIt) {
    rom_catalogue catalogue;
    std::string why;
    // The entry named comes after the one naming it: order does not matter.
    ASSERT_TRUE(parse_catalogue(
        "; a comment\nGenerator=by hand\n[" + a + "]\nGoodName=A [h1]\nRefMD5=" + b + "\n\n[" + b +
            "]\nGoodName=B [!]\nSaveType=SRAM\nRefMD5=" + c + "\n[" + c +
            "]\nGoodName=C\nSaveType=None\nMempak=Yes\n" + "CRC=0A0B0C0D 01020304\n",
        catalogue, why))
        << why;
    // Asked for in small letters while the text has capitals: the search does not mind the case of
    // the digits.
    const catalogue_entry* entry = find_by_md5(catalogue, std::string(32, 'a'));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->good_name, "A [h1]");
    EXPECT_EQ(entry->save_type, "SRAM");
    EXPECT_EQ(entry->mempak, "Yes");
    EXPECT_EQ(entry->crc, "0A0B0C0D 01020304");
    EXPECT_EQ(find_by_md5(catalogue, b)->save_type, "SRAM");
    // Values pass only from the named entry to the one naming it, so C keeps its own None although
    // B, which refers to it, says SRAM.
    EXPECT_EQ(find_by_md5(catalogue, c)->save_type, "None");
    EXPECT_EQ(find_by_md5(catalogue, std::string(32, 'D')), nullptr);
    EXPECT_EQ(catalogue.entries.size(), 3u); // the key before the first entry is none
    // The CRC text is looked up as two 32-bit numbers, and both have to match: the next line
    // changes only the last digit of the second and finds nothing.
    EXPECT_NE(find_by_crc(catalogue, 0x0A0B0C0D, 0x01020304), nullptr);
    EXPECT_EQ(find_by_crc(catalogue, 0x0A0B0C0D, 0x01020305), nullptr);
}

// A text the parser must turn down, with the exact reason it gives.
struct refusal_case {
    const char* name;
    std::string text;
    std::string why;
};

void PrintTo(const refusal_case& row, std::ostream* out) {
    *out << row.name;
}

class CatalogueRefusal : public ::testing::TestWithParam<refusal_case> {};

// After a refusal both the entries and the MD5 index are empty, so a caller cannot go on with the
// part read before the fault.
TEST_P(CatalogueRefusal, SaysWhatIsWrongAndHoldsNothing) {
    rom_catalogue catalogue;
    std::string why;
    EXPECT_FALSE(parse_catalogue(GetParam().text, catalogue, why));
    EXPECT_EQ(why, GetParam().why);
    EXPECT_TRUE(catalogue.entries.empty());
    EXPECT_TRUE(catalogue.by_md5.empty());
}

// The lengths count the key but not the line's end: "GoodName=" is 9 characters, so 291 more make
// 300, and 189 more make 198 with the carriage return left out. The NUL text passes its length,
// 17, because a string built from the bare literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, CatalogueRefusal,
    ::testing::Values(
        refusal_case{.name = "loop",
                     .text = "[" + a + "]\nGoodName=A\nRefMD5=" + b + "\n[" + b +
                             "]\nGoodName=B\nRefMD5=" + a + "\n",
                     .why = "the RefMD5 of " + a + " leads into a loop at " + a},
        refusal_case{.name = "self",
                     .text = "[" + a + "]\nGoodName=A\nRefMD5=" + a + "\n",
                     .why = "the RefMD5 of " + a + " leads into a loop at " + a},
        refusal_case{.name = "dangling",
                     .text = "[" + a + "]\nGoodName=A\nRefMD5=" + c + "\n",
                     .why = "the entry " + a + " has RefMD5=" + c + ", which names no entry"},
        refusal_case{.name = "nameless",
                     .text = "[" + a + "]\nSaveType=SRAM\n",
                     .why = "the entry " + a + " has no GoodName"},
        refusal_case{.name = "not_ini",
                     .text = "[" + a + "]\nGoodName=A\nthis is no key\n",
                     .why = "line 3 is not INI"},
        refusal_case{.name = "line_too_long",
                     .text = "[" + a + "]\nGoodName=A\nGoodName=" + std::string(291, 'x') + "\n",
                     .why = "line 3 is 300 characters long, more than the 197 a "
                            "catalogue line may have"},
        refusal_case{.name = "line_too_long_before_crlf",
                     .text = "[" + a + "]\r\nGoodName=" + std::string(189, 'x') + "\r\n",
                     .why = "line 2 is 198 characters long, more than the 197 a "
                            "catalogue line may have"},
        refusal_case{.name = "nul_byte",
                     .text = std::string("[A]\nGoodName=A\0B\n", 17),
                     .why = "it holds a NUL byte, which no INI file does"}),
    [](const auto& row) { return std::string(row.param.name); });

// The longest line the parser takes gives its value whole, at the file's
// end without a newline too.
TEST(Catalogue, TheLongestLineItTakesKeepsItsWholeValue) {
    // Newline, carriage return with newline, and no line end at all; none of them may count
    // towards the limit or end up in the value.
    for (const std::string& end : {std::string("\n"), std::string("\r\n"), std::string()}) {
        // 9 characters of "GoodName=" and these 188 make 197, exactly the limit. The different
        // first letter would show a value cut or shifted at its front.
        std::string name(188, 'x');
        name[0] = 'N';
        rom_catalogue catalogue;
        std::string why;
        // Appended piece by piece: GCC 12 at -O3 mistakes a chain of + for
        // an overlapping copy (-Wrestrict).
        std::string text = "[";
        text.append(a).append("]\nGoodName=").append(name).append(end);
        ASSERT_TRUE(parse_catalogue(text, catalogue, why)) << why;
        EXPECT_EQ(find_by_md5(catalogue, a)->good_name, name);
    }
}

// Each entry of a chain of 30,000 is resolved once. Followed from each entry
// to its end, with the loop check along it, a chain costs the cube of its
// length: 10,000 entries took 43 s, 30,000 would take about 20 minutes,
// beyond the test's time-out.
TEST(Catalogue, ALongChainOfRefMd5IsResolvedOnceAlongIt) {
    constexpr int length = 30000;
    // Turns a number into a distinct key of 32 capital hexadecimal digits, padded with zeros: 10
    // gives 31 places up to a final A. The buffer has one more place for the terminator.
    auto md5 = [](int i) {
        char text[33];
        std::snprintf(text, sizeof text, "%032X", i);
        return std::string(text);
    };
    std::string text;
    for (int i = 0; i < length; ++i) {
        text.append("[").append(md5(i)).append("]\nGoodName=Game ").append(std::to_string(i));
        // Each entry but the last names the next one, and only the last sets a SaveType. Entry 0
        // can therefore get SRAM only across all 29,999 references.
        if (i + 1 < length)
            text.append("\nRefMD5=").append(md5(i + 1)).append("\n");
        else
            text.append("\nSaveType=SRAM\n");
    }
    rom_catalogue catalogue;
    std::string why;
    ASSERT_TRUE(parse_catalogue(text, catalogue, why)) << why;
    ASSERT_EQ(catalogue.entries.size(), size_t{length});
    // Both ends, the second entry and the middle (15,000) stand for the whole chain; each must
    // keep its own name while sharing the last one's SaveType.
    for (int i : {0, 1, length / 2, length - 1}) {
        const catalogue_entry* entry = find_by_md5(catalogue, md5(i));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->good_name, "Game " + std::to_string(i));
        EXPECT_EQ(entry->save_type, "SRAM") << i;
    }
    // The same chain closed into a loop is refused from its first entry.
    text += "RefMD5=" + md5(0) + "\n";
    // The added line falls into the last section, as no new one was begun, so entry 29,999 now
    // leads back to entry 0. The message names 0 twice: as the entry the walk began at and as the
    // one it met again.
    EXPECT_FALSE(parse_catalogue(text, catalogue, why));
    EXPECT_EQ(why, "the RefMD5 of " + md5(0) + " leads into a loop at " + md5(0));
}

// An empty variable counts as unset, so it falls through to the default path just as a null one
// does.
TEST(Catalogue, IsLookedForByOptionThenVariableThenDebiansPath) {
    EXPECT_EQ(catalogue_path("given.ini", "env.ini"), "given.ini");
    EXPECT_EQ(catalogue_path(nullptr, "env.ini"), "env.ini");
    EXPECT_EQ(catalogue_path(nullptr, ""), default_catalogue_path);
    EXPECT_EQ(catalogue_path(nullptr, nullptr), default_catalogue_path);
    rom_catalogue catalogue;
    std::string why;
    scratch_dir dir;
    // A file that is not there is told apart from one that is there but cannot be used; only the
    // second is checked for a reason, here that the path is a folder.
    EXPECT_EQ(load_catalogue(dir / "none.ini", catalogue, why), catalogue_load::missing);
    EXPECT_EQ(load_catalogue(dir.path(), catalogue, why), catalogue_load::unusable);
    EXPECT_EQ(why, "it is not a regular file (a folder, FIFO, device or socket)");
}

// The catalogue as Debian's mupen64plus-data installs it: every entry
// parses and every RefMD5 leads to an entry.
TEST(DebianCatalogue, EveryEntryParsesAndEveryRefMd5Resolves) {
    std::ifstream file(default_catalogue_path);
    if (!file)
        GTEST_SKIP() << default_catalogue_path << " is not installed (Debian: mupen64plus-data)";
    // Sections and references are counted straight from the text, without the parser, so that its
    // results can be held against something independent.
    size_t sections = 0;
    size_t references = 0;
    for (std::string line; std::getline(file, line);) {
        // Each comparison adds 1 or 0. The rfind from position 0 can match only at the start of
        // the line, which makes it a test for the prefix.
        sections += !line.empty() && line[0] == '[';
        references += line.rfind("RefMD5=", 0) == 0;
    }
    rom_catalogue catalogue;
    std::string why;
    ASSERT_EQ(load_catalogue(default_catalogue_path, catalogue, why), catalogue_load::loaded)
        << why;
    // An entry dropped, or two merged into one, would make this number smaller than the count of
    // section lines.
    EXPECT_EQ(catalogue.entries.size(), sections);
    size_t resolved = 0;
    for (const catalogue_entry& entry : catalogue.entries) {
        EXPECT_EQ(entry.md5.size(), 32u) << entry.md5;
        EXPECT_FALSE(entry.good_name.empty()) << entry.md5;
        if (entry.ref_md5.empty())
            continue;
        const catalogue_entry* named = find_by_md5(catalogue, entry.ref_md5);
        ASSERT_NE(named, nullptr) << entry.md5;
        ++resolved;
        // Where the named entry refers no further, its SaveType is its own, so the entry naming it
        // must end up with one, set by itself or taken over. Longer chains are left out of this
        // check.
        if (named->ref_md5.empty() && !named->save_type.empty()) {
            EXPECT_FALSE(entry.save_type.empty()) << entry.md5 << " took no SaveType";
        }
    }
    // Equal counts mean that no reference line got lost in parsing, which the loop alone would
    // miss because it passes over entries without one.
    EXPECT_EQ(resolved, references);
    // A nearly empty file would satisfy the checks above without showing much; this lower bound
    // makes sure a catalogue of real size was read.
    EXPECT_GT(sections, 3000u);
}

} // namespace
