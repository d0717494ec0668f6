// SPDX-License-Identifier: GPL-3.0-or-later
// The controller pak's file system against paks built from its documented
// layout: check, repair of each kind of damage, notes in and out, the .note
// file and the font.

#include "n64/controller_pak.h"
#include "n64/pak_font.h"
#include "n64/pak_note.h"
#include "n64/save_format.h"
#include "save_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// Keeps the report's order, so the result can be compared directly with a row's list of kept
// notes. The numbers count from 1.
std::vector<unsigned> note_numbers(const pak_report& report) {
    std::vector<unsigned> numbers;
    for (const pak_note& note : report.notes)
        numbers.push_back(note.entry.number);
    return numbers;
}

// The second note's chain runs from page 12 back to page 9, so its pages must come in chain order,
// not sorted, for the data to match. The two notes hold 3 + 2 pages of the 123 that can hold data,
// which leaves 118 free.
TEST(PakCheck, AFixturePakPassesAndItsNotesAreFollowedThroughTheIndex) {
    bytes pak = fixture_pak(two_notes());
    pak_report report = check_pak(pak);
    EXPECT_TRUE(report.sound()) << ::testing::PrintToString(report.flaws);
    ASSERT_EQ(report.notes.size(), 2u);
    EXPECT_EQ(report.notes[0].pages, (std::vector<unsigned>{5, 6, 7}));
    EXPECT_EQ(report.notes[1].pages, (std::vector<unsigned>{12, 9}));
    EXPECT_TRUE(report.notes[0].whole && report.notes[1].whole);
    EXPECT_EQ(report.free_pages, 123u - 5);
    EXPECT_EQ(pak_note_data(pak, report.notes[1]), fixture_note_data(two_notes()[1]));
}

TEST(PakCheck, AFormattedPakPassesWithNothingOnIt) {
    bytes pak = formatted_pak();
    pak_report report = check_pak(pak);
    EXPECT_TRUE(report.sound()) << ::testing::PrintToString(report.flaws);
    EXPECT_TRUE(report.notes.empty());
    EXPECT_EQ(report.free_pages, 123u);
    // This byte belongs to the index table's sum. The 123 free pages are marked 0x0003 each, and
    // 123 * 3 = 369 = 0x171, whose low byte is 0x71.
    EXPECT_EQ(pak[0x101], 0x71);
}

// This blank pak is usable but not sound: the four ID blocks and the index pass, while the index
// copy's sum is the single flaw. Repair has to clear that flaw as well.
TEST(PakCheck, MupenBlankPakHasTheSumsItsFormatWritesAndAnIndexCopyThatDoesNotCheck) {
    bytes pak = mupen64plus_blank_pak();
    for (size_t offset : {0x20u, 0x60u, 0x80u, 0xC0u}) {
        EXPECT_EQ(pak[offset + 0x18], 0xFF);
        EXPECT_EQ(pak[offset + 0x19], 0xFF);
        EXPECT_EQ(pak[offset + 0x1A], 0x01);
        EXPECT_EQ(pak[offset + 0x1B], 0xFF);
        // The two big-endian sums of an ID block belong together: 0x6625 + 0x99CD = 0xFFF2.
        EXPECT_EQ(pak[offset + 0x1C] << 8 | pak[offset + 0x1D], 0x6625) << offset;
        EXPECT_EQ(pak[offset + 0x1E] << 8 | pak[offset + 0x1F], 0x99CD) << offset;
    }
    pak_report report = check_pak(pak);
    EXPECT_TRUE(report.index_sum_good);
    EXPECT_FALSE(report.index_copy_sum_good);
    EXPECT_EQ(report.flaws.size(), 1u) << ::testing::PrintToString(report.flaws);
    EXPECT_TRUE(pak_is_blank(pak));
    repair_pak(pak);
    EXPECT_TRUE(check_pak(pak).sound());
}

// A third note whose chain runs into the second's.
fixture_note crossing_note() {
    // The note holds page 20 alone, so a pak built with it passes check. Its chain meets the
    // second note's once the chains_cross case points entry 20 at page 9.
    return {.game_code = "NKTE",
            .publisher = "01",
            .name = {38, 26, 43, 34, 40},
            .extension = {},
            .pages = {20},
            .seed = 13};
}

// Reads the table in page 1, which starts at byte 256, as 128 big-endian entries of two bytes.
// Page 9's entry, for example, is in bytes 274 and 275.
std::array<uint16_t, 128> index_of(const bytes& pak) {
    std::array<uint16_t, 128> next{};
    for (size_t p = 0; p < 128; ++p)
        next[p] = static_cast<uint16_t>(pak[256 + 2 * p] << 8 | pak[256 + 2 * p + 1]);
    return next;
}

// Changes one entry and has put_index write the whole table again, so the chain cases damage what
// the table says. The cases about sums change single bytes of page 1 or 2 directly instead.
void set_entry(bytes& pak, unsigned page, uint16_t value) {
    std::array<uint16_t, 128> next = index_of(pak);
    next[page] = value;
    put_index(pak, next);
}

// One kind of damage, done to a pak that was sound before, with what check must say of it and
// which notes must survive the repair.
struct damage_case {
    const char* name;
    std::function<void(bytes&)> damage;
    const char* flaw;           // part of a flaw check reports
    std::vector<unsigned> kept; // the notes that were whole
};

void PrintTo(const damage_case& row, std::ostream* out) {
    *out << row.name;
}

// The plain PakRepair test further down can share this name because the instantiation's prefix
// puts these cases in a suite of their own, Damage/PakRepair.
class PakRepair : public ::testing::TestWithParam<damage_case> {};

// Each row goes through the same steps: build a sound pak with three notes, damage it, see that
// check names the damage, repair it, then compare the remaining notes with the fixtures they were
// built from.
TEST_P(PakRepair, GivesAPakThatPassesCheckAndKeepsEveryWholeNote) {
    std::vector<fixture_note> notes = two_notes();
    notes.push_back(crossing_note());
    bytes pak = fixture_pak(notes);
    // Without this, a flaw in the fixture itself could pass for the damage of the row.
    ASSERT_TRUE(check_pak(pak).sound());
    GetParam().damage(pak);
    pak_report before = check_pak(pak);
    ASSERT_FALSE(before.sound());
    // One kind of damage may be reported as several flaws, so it is enough that one of them
    // contains the row's text.
    bool named = false;
    for (const std::string& flaw : before.flaws)
        named = named || flaw.find(GetParam().flaw) != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(before.flaws);

    // The repair must also report what it did; an empty list would mean that it changed the pak
    // silently or not at all.
    std::vector<std::string> done = repair_pak(pak);
    EXPECT_FALSE(done.empty());
    pak_report after = check_pak(pak);
    EXPECT_TRUE(after.sound()) << ::testing::PrintToString(after.flaws)
                               << ::testing::PrintToString(done);
    EXPECT_EQ(note_numbers(after), GetParam().kept);
    for (const pak_note& note : after.notes) {
        // A note keeps its number when another is dropped. With notes 1 and 3 kept, number 3 still
        // leads to notes[2], the fixture it was built from.
        EXPECT_EQ(pak_note_data(pak, note), fixture_note_data(notes[note.entry.number - 1]))
            << "note " << note.entry.number;
        // The entry is compared whole, with the first page number in it, so a repair that moved a
        // kept note to other pages would fail here.
        bytes entry = fixture_entry(notes[note.entry.number - 1]);
        EXPECT_TRUE(std::equal(entry.begin(), entry.end(), note.entry.bytes.begin()));
    }
}

// Flips one bit in the block's fourth byte and leaves the stored sums alone, so they no longer
// match the contents.
void break_id(bytes& pak, size_t offset) {
    pak[offset + 3] ^= 0x40;
}

// Changes the last byte of the 32-byte block, the low byte of its second sum, and leaves the
// contents as they were.
void dexdrive_quirk(bytes& pak, size_t offset) {
    pak[offset + 0x1F] ^= 0x0C;
}

// For damage that costs no note: to ID blocks, sums or the index copy, or to a page outside the
// chains.
const std::vector<unsigned> all_three = {1, 2, 3};

// The chains are 5-6-7, 12-9 and 20. Entry 9 set to 12 gives 12-9-12, a loop, and note 2 goes.
// Entry 20 set to 9 makes notes 2 and 3 both hold page 9, and both go, as nothing tells whose it
// is. Entry 6 set to 0x0200 or to the free mark 0x0003 cuts note 1 off after page 6. The byte at 3
// * 256 + 32 + 7 is the low byte of the first page in the second directory entry.
INSTANTIATE_TEST_SUITE_P(
    Damage, PakRepair,
    ::testing::Values(damage_case{.name = "id_block_broken",
                                  .damage = [](bytes& p) { break_id(p, 0x20); },
                                  .flaw = "ID block at 0x20",
                                  .kept = all_three},
                      damage_case{.name = "id_copy_60_broken",
                                  .damage = [](bytes& p) { break_id(p, 0x60); },
                                  .flaw = "copy at 0x60",
                                  .kept = all_three},
                      damage_case{.name = "id_copy_80_broken",
                                  .damage = [](bytes& p) { break_id(p, 0x80); },
                                  .flaw = "copy at 0x80",
                                  .kept = all_three},
                      damage_case{.name = "id_copy_c0_broken",
                                  .damage = [](bytes& p) { break_id(p, 0xC0); },
                                  .flaw = "copy at 0xC0",
                                  .kept = all_three},
                      damage_case{.name = "id_all_but_the_last_broken",
                                  .damage =
                                      [](bytes& p) {
                                          // The copy at 0xC0 is left intact, and one good copy is
                                          // enough to restore the other three.
                                          for (size_t offset : {0x20u, 0x60u, 0x80u})
                                              break_id(p, offset);
                                      },
                                  .flaw = "ID block at 0x20",
                                  .kept = all_three},
                      damage_case{.name = "dexdrive_quirk_on_the_second",
                                  .damage = [](bytes& p) { dexdrive_quirk(p, 0x60); },
                                  .flaw = "DexDrive",
                                  .kept = all_three},
                      damage_case{.name = "dexdrive_quirk_on_every_copy",
                                  .damage =
                                      [](bytes& p) {
                                          // No copy checks now, yet the pak must still be repaired
                                          // with its notes kept. That sets this case apart from
                                          // four blocks broken by break_id, where repair gives up.
                                          for (size_t offset : {0x20u, 0x60u, 0x80u, 0xC0u})
                                              dexdrive_quirk(p, offset);
                                      },
                                  .flaw = "no copy of the ID block checks",
                                  .kept = all_three},
                      damage_case{.name = "chain_loops",
                                  .damage = [](bytes& p) { set_entry(p, 9, 12); },
                                  .flaw = "note 2's chain loops",
                                  .kept = {1, 3}},
                      damage_case{.name = "chains_cross",
                                  .damage = [](bytes& p) { set_entry(p, 20, 9); },
                                  .flaw = "note 2 and note 3 both hold page 9",
                                  .kept = {1}},
                      damage_case{.name = "chain_runs_out_of_range",
                                  .damage = [](bytes& p) { set_entry(p, 6, 0x0200); },
                                  .flaw = "note 1's chain runs out",
                                  .kept = {2, 3}},
                      damage_case{.name = "chain_reaches_a_free_page",
                                  .damage = [](bytes& p) { set_entry(p, 6, 0x0003); },
                                  .flaw = "which the index marks free",
                                  .kept = {2, 3}},
                      damage_case{.name = "first_page_outside_the_data",
                                  .damage = [](bytes& p) { p[3 * 256 + 32 + 7] = 2; },
                                  .flaw = "note 2 starts at page 2",
                                  .kept = {1, 3}},
                      damage_case{.name = "page_no_note_holds",
                                  .damage = [](bytes& p) { set_entry(p, 50, 0x0001); },
                                  .flaw = "page 50 is neither free nor any note's",
                                  .kept = all_three},
                      damage_case{.name = "index_sum_bad",
                                  .damage = [](bytes& p) { p[0x101] ^= 0x55; },
                                  .flaw = "index table's sum (page 1)",
                                  .kept = all_three},
                      damage_case{.name = "index_copy_sum_bad",
                                  .damage = [](bytes& p) { p[0x201] ^= 0x55; },
                                  .flaw = "copy (page 2) has a sum",
                                  .kept = all_three},
                      damage_case{.name = "index_copy_differs",
                                  .damage =
                                      [](bytes& p) {
                                          // page 2 entry 60 moved to 61: same sum, other table
                                          p[0x200 + 2 * 60 + 1] = 0x02;
                                          // Entries 60 and 61 are free pages, marked 3 each. Now
                                          // they read 2 and 4, which add up to the same 6, so the
                                          // sum still checks and the damage shows only when the
                                          // copy is compared with the table.
                                          p[0x200 + 2 * 61 + 1] = 0x04;
                                      },
                                  .flaw = "differs from the table",
                                  .kept = all_three}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PakRepair, APakWithNoIdBlockLeftIsLeftAsItIsAndOnlyAFormatHelps) {
    bytes pak = fixture_pak(two_notes());
    for (size_t offset : {0x20u, 0x60u, 0x80u, 0xC0u})
        break_id(pak, offset);
    // With a good ID block this sum would be repaired, as the index_sum_bad case shows. Breaking
    // it here proves that repair leaves even that alone when it gives up.
    pak[0x101] ^= 1;
    bytes broken = pak;
    std::vector<std::string> done = repair_pak(pak);
    // The single line returned is the refusal itself, so a list that isn't empty doesn't mean that
    // the pak was changed.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NE(done[0].find("nothing repaired; only a format"), std::string::npos) << done[0];
    EXPECT_EQ(pak, broken);
}

TEST(PakNotes, ANoteTakenOutAndPutBackHoldsTheSameBytes) {
    bytes pak = fixture_pak(two_notes());
    pak_report report = check_pak(pak);
    // Refers to the report, not to the pak, so the entry stays usable after the note is deleted
    // from the pak below.
    const pak_note& zelda = report.notes[1];
    bytes data = pak_note_data(pak, zelda);
    std::string why;
    ASSERT_TRUE(pak_delete_note(pak, 2, why)) << why;
    pak_report without = check_pak(pak);
    EXPECT_TRUE(without.sound()) << ::testing::PrintToString(without.flaws);
    EXPECT_EQ(note_numbers(without), std::vector<unsigned>{1});
    // Deleting the note frees its pages 12 and 9, so only note 1's three stay taken.
    EXPECT_EQ(without.free_pages, 123u - 3);

    ASSERT_TRUE(pak_insert_note(pak, zelda.entry.bytes, data, why)) << why;
    pak_report back = check_pak(pak);
    EXPECT_TRUE(back.sound()) << ::testing::PrintToString(back.flaws);
    ASSERT_EQ(back.notes.size(), 2u);
    EXPECT_EQ(pak_note_data(pak, back.notes[1]), data);
    // Bytes 6 and 7 hold the first page's number. It changes from 12 to 8 because the note is put
    // on other pages, so these two bytes are left out of the comparison.
    for (size_t i = 0; i < 32; ++i)
        if (i != 6 && i != 7) {
            EXPECT_EQ(back.notes[1].entry.bytes[i], zelda.entry.bytes[i]) << i;
        }
    EXPECT_EQ(back.notes[1].pages, (std::vector<unsigned>{8, 9})); // the lowest free pages
}

TEST(PakNotes, InsertRefusesADuplicateAPakWithoutRoomAndABrokenPak) {
    bytes pak = fixture_pak(two_notes());
    pak_report report = check_pak(pak);
    std::string why;
    // The entry alone makes it a duplicate: the data offered is one page of ones, not the three
    // pages note 1 holds.
    EXPECT_FALSE(pak_insert_note(pak, report.notes[0].entry.bytes, bytes(256, 1), why));
    EXPECT_NE(why.find("holds this note already, as note 1"), std::string::npos) << why;

    std::array<uint8_t, 32> other = report.notes[0].entry.bytes;
    // One changed byte is enough for the entry to count as another note, so the next refusal is
    // about room.
    other[0x10] = 27;
    // The two notes hold 5 of the 123 pages, so 118 are free and 119 is the smallest size that
    // must be refused.
    EXPECT_FALSE(pak_insert_note(pak, other, bytes(256 * 119, 1), why));
    EXPECT_NE(why.find("needs 119 pages and the pak has 118 free"), std::string::npos) << why;

    // Damages a copy, because pak itself has to stay sound for the last insert.
    bytes broken = pak;
    broken[0x101] ^= 1;
    EXPECT_FALSE(pak_insert_note(broken, other, bytes(256, 1), why));
    EXPECT_NE(why.find("does not pass check"), std::string::npos) << why;
    // Exactly as many pages as are free must fit. It also shows that the refused inserts before it
    // took no pages.
    EXPECT_TRUE(pak_insert_note(pak, other, bytes(256 * 118, 1), why)) << why;
    EXPECT_EQ(check_pak(pak).free_pages, 0u);
}

// The file is a 16-byte header, the comments in rows of 16 bytes, the 32-byte directory entry and
// then the data in pages of 256.
TEST(PakNoteFile, WrittenAndReadBackIsTheSameNote) {
    pak_note_contents note;
    note.time = 0x12345678;
    note.comments = bytes(32, 'c');
    bytes entry = fixture_entry(two_notes()[0]);
    std::copy(entry.begin(), entry.end(), note.entry.begin());
    note.data = fixture_note_data(two_notes()[0]);
    bytes file = write_pak_note(note);
    ASSERT_EQ(file.size(), 16u + 32 + 32 + 3 * 256);
    EXPECT_EQ(file[0], 1);
    EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 8), "MPKNote");
    // The time is stored big-endian in bytes 11 to 14, so 0x12345678 begins with 0x12 and ends
    // with 0x78.
    EXPECT_EQ(file[11], 0x12);
    EXPECT_EQ(file[14], 0x78);
    // Counts rows, not bytes: 32 bytes of comments are two rows of 16.
    EXPECT_EQ(file[15], 2);
    // The entry starts at 16 + 32 = 48. Its bytes 6 and 7, which hold the first page's number on a
    // pak, are written as 0xCAFE in the file, because a page number means nothing outside the pak
    // it came from.
    EXPECT_EQ(file[16 + 32 + 6], 0xCA);
    EXPECT_EQ(file[16 + 32 + 7], 0xFE);
    pak_note_contents read;
    std::string why;
    ASSERT_TRUE(read_pak_note(file, read, why)) << why;
    EXPECT_EQ(read.time, note.time);
    EXPECT_EQ(read.comments, note.comments);
    EXPECT_EQ(read.data, note.data);
}

// The spoil function changes one thing in a well-formed file, and why is a part of the message
// that must follow.
struct bad_note_case {
    const char* name;
    std::function<void(bytes&)> spoil;
    const char* why;
};

void PrintTo(const bad_note_case& row, std::ostream* out) {
    *out << row.name;
}

class PakNoteFileRefuses : public ::testing::TestWithParam<bad_note_case> {};

// The note has no comments, so its entry starts right after the header at byte 16 and its data at
// byte 48. The offsets and sizes in the rows below count on that.
TEST_P(PakNoteFileRefuses, SayingWhy) {
    pak_note_contents note;
    bytes entry = fixture_entry(two_notes()[1]);
    std::copy(entry.begin(), entry.end(), note.entry.begin());
    note.data = bytes(512, 7);
    bytes file = write_pak_note(note);
    GetParam().spoil(file);
    pak_note_contents read;
    std::string why;
    EXPECT_FALSE(read_pak_note(file, read, why));
    EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
}

// The unspoiled file has 48 + 512 = 560 bytes. 200 rows of comments would need 3200 bytes and so
// run past its end. Cutting it to 48 leaves an entry without data, and 124 pages are one more than
// a pak can hold.
INSTANTIATE_TEST_SUITE_P(
    Files, PakNoteFileRefuses,
    ::testing::Values(
        bad_note_case{.name = "magic", .spoil = [](bytes& f) { f[3] = 'x'; }, .why = "\"MPKNote\""},
        bad_note_case{.name = "version", .spoil = [](bytes& f) { f[0] = 2; }, .why = "version 1"},
        bad_note_case{
            .name = "part_page", .spoil = [](bytes& f) { f.pop_back(); }, .why = "not whole pages"},
        bad_note_case{.name = "no_data", .spoil = [](bytes& f) { f.resize(48); }, .why = "0 bytes"},
        bad_note_case{.name = "rows_past_the_end",
                      .spoil = [](bytes& f) { f[15] = 200; },
                      .why = "ends before"},
        bad_note_case{.name = "more_pages_than_a_pak",
                      .spoil = [](bytes& f) { f.resize(48 + 124 * 256, 0); },
                      .why = "more than the 123"},
        bad_note_case{.name = "entry_not_in_use",
                      .spoil = [](bytes& f) { f[16 + 8] = 0; },
                      .why = "not marked in use"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PakFont, NamesDecodeToText) {
    EXPECT_EQ(pak_font_text(two_notes()[0].name), "SUPER MARIO 64");
    const uint8_t marks[] = {52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68};
    EXPECT_EQ(pak_font_text(marks), "!\"#'*+,-./:=?@。゛゜");
    // A 0 ends the name, so the 26 after it must not appear in the text.
    const uint8_t kana[] = {69, 80, 148, 0, 26};
    EXPECT_EQ(pak_font_text(kana), "ァアポ");
    // Codes without a character are written as two hex digits in angle brackets. 148 above is
    // still a character, while 149, 0x95, is not.
    const uint8_t unknown[] = {1, 149, 255};
    EXPECT_EQ(pak_font_text(unknown), "<01><95><FF>");
}

} // namespace
