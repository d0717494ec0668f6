// SPDX-License-Identifier: GPL-3.0-or-later
// The library store: safe folder names, files that are never replaced, and a
// journal that a run cut short leaves for the next one to finish.

#include "backup/library_store.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct name_case {
    const char* name;
    std::string given;
    // No value means that the name is refused, since nothing usable is left of it.
    std::optional<std::string> folder;
};

void PrintTo(const name_case& row, std::ostream* out) {
    *out << row.name;
}

class SafeNames : public ::testing::TestWithParam<name_case> {};

// A slash and each control character become one underscore, so A, 0x01, newline, B gives A__B.
// Leading dots are dropped, which leaves nothing of ".." and so no name, and 300 characters are
// cut to 200.
TEST_P(SafeNames, NoSlashNoControlNoLeadingDot) {
    EXPECT_EQ(safe_folder_name(GetParam().given), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeNames,
    ::testing::Values(
        name_case{
            .name = "plain", .given = "Super Mario 64 (U) [!]", .folder = "Super Mario 64 (U) [!]"},
        name_case{
            .name = "slash", .given = "F-Zero X / Expansion", .folder = "F-Zero X _ Expansion"},
        name_case{.name = "control", .given = std::string("A\x01\nB"), .folder = "A__B"},
        name_case{.name = "leading_dots", .given = "..hidden", .folder = "hidden"},
        name_case{.name = "dot_dot", .given = "..", .folder = std::nullopt},
        name_case{.name = "empty", .given = "", .folder = std::nullopt},
        name_case{.name = "long", .given = std::string(300, 'x'), .folder = std::string(200, 'x')}),
    [](const auto& row) { return std::string(row.param.name); });

// Hash and size are left unset on purpose: the store works them out from the bytes staged, as the
// first store test checks in the manifest.
manifest_entry save_entry(const std::string& path) {
    manifest_entry e;
    e.path = path;
    e.kind = "sram";
    e.read = "2026-12-25T21:40:03Z";
    e.verified = "two agreeing reads";
    return e;
}

TEST(GameStore, ALibraryIsMadePrivateAndAStagedFileIsListedWithItsHash) {
    scratch_dir dir;
    std::string why;
    ASSERT_TRUE(open_library(dir / "N64", true, why)) << why;
    struct stat st;
    ASSERT_EQ(::stat((dir / "N64").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits, so the check
    // is for exactly the owner's rwx.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    game_store store;
    ASSERT_TRUE(store.open(dir / "N64", "Game", why)) << why;
    // The order is open, stage, commit. The checks then go through read_manifest and the files
    // themselves, so they see what reached the disk and not what the store remembers.
    ASSERT_TRUE(store.stage_bytes(save_entry("saves/a.sra"), bytes{1, 2, 3}, why)) << why;
    ASSERT_TRUE(store.commit(why)) << why;
    game_manifest manifest;
    ASSERT_TRUE(read_manifest(dir / "N64/Game", manifest, why)) << why;
    ASSERT_EQ(manifest.files.size(), 1u);
    EXPECT_EQ(manifest.files[0].sha256,
              "039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81");
    EXPECT_EQ(manifest.files[0].size, 3u);
    EXPECT_EQ(read_file(dir / "N64/Game/saves/a.sra"), (bytes{1, 2, 3}));
    // A journal still there after a commit would tell the next run that this one was cut short.
    EXPECT_FALSE(file_exists(dir / "N64/Game/.pending.json"));
}

TEST(GameStore, AFileOfTheSameNameIsNeverReplaced) {
    scratch_dir dir;
    std::string why;
    ASSERT_TRUE(open_library(dir / "N64", true, why)) << why;
    game_store store;
    ASSERT_TRUE(store.open(dir / "N64", "Game", why)) << why;
    // Written past the store, so no manifest lists it: the clash has to be noticed on the disk.
    // The number goes before the extension, a.sra to a-2.sra, and added() gives the path really
    // used, which a caller must report instead of the one it asked for.
    write_file(dir / "N64/Game/saves/a.sra", bytes{9});
    ASSERT_TRUE(store.stage_bytes(save_entry("saves/a.sra"), bytes{1}, why)) << why;
    ASSERT_TRUE(store.commit(why)) << why;
    EXPECT_EQ(read_file(dir / "N64/Game/saves/a.sra"), bytes{9});
    EXPECT_EQ(read_file(dir / "N64/Game/saves/a-2.sra"), bytes{1});
    ASSERT_EQ(store.added().size(), 1u);
    EXPECT_EQ(store.added()[0].path, "saves/a-2.sra");
}

TEST(GameStore, TheNextRunListsWhatAJournalPutInPlaceAndDropsWhatItNeverDid) {
    scratch_dir dir;
    std::string why;
    ASSERT_TRUE(open_library(dir / "N64", true, why)) << why;
    {
        game_store store;
        ASSERT_TRUE(store.open(dir / "N64", "Game", why)) << why;
        ASSERT_TRUE(store.stage_bytes(save_entry("saves/kept.sra"), bytes{1}, why)) << why;
        ASSERT_TRUE(store.commit(why)) << why;
    }
    // What a run killed between its links and its manifest leaves: a journal
    // naming one file in place and one never linked, and their temporaries.
    write_file(dir / "N64/Game/saves/placed.sra", bytes{2});
    write_file(dir / "N64/Game/.tmp-aaaaaa", bytes{2});
    write_file(dir / "N64/Game/.tmp-bbbbbb", bytes{3});
    write_text(dir / "N64/Game/.pending.json",
               R"({"files":[{"path":"saves/placed.sra","sha256":")" + sha256_hex(bytes{2}) +
                   R"(","size":1,"kind":"sram"},{"path":"saves/never.sra","sha256":")" +
                   sha256_hex(bytes{3}) + R"(","size":1,"kind":"sram"}]})");
    // Reading the journal judges nothing: both entries come back, placed or not. Opening the store
    // is what settles them.
    std::vector<manifest_entry> pending;
    ASSERT_TRUE(read_journal(dir / "N64/Game", pending, why)) << why;
    EXPECT_EQ(pending.size(), 2u);

    game_store next;
    // Opening finishes the earlier run's work: the file found in place is added to the manifest,
    // then journal and temporaries go. The entry for never.sra is dropped although a temporary
    // with its exact bytes is there, so an unlinked file is not completed afterwards.
    ASSERT_TRUE(next.open(dir / "N64", "Game", why)) << why;
    std::vector<std::string> listed;
    for (const auto& e : next.manifest().files)
        listed.push_back(e.path);
    EXPECT_EQ(listed, (std::vector<std::string>{"saves/kept.sra", "saves/placed.sra"}));
    EXPECT_FALSE(file_exists(dir / "N64/Game/.pending.json"));
    EXPECT_FALSE(file_exists(dir / "N64/Game/.tmp-aaaaaa"));
    EXPECT_FALSE(file_exists(dir / "N64/Game/.tmp-bbbbbb"));
    EXPECT_FALSE(file_exists(dir / "N64/Game/saves/never.sra"));
}

// The manifest is the record of what the folder holds, so starting a fresh one over unreadable
// text would lose that record. Opening fails and the text stays as it was.
TEST(GameStore, AManifestThatIsNoJsonIsRefusedNotReplaced) {
    scratch_dir dir;
    std::string why;
    ASSERT_TRUE(open_library(dir / "N64", true, why)) << why;
    ::mkdir((dir / "N64/Game").c_str(), 0700);
    write_text(dir / "N64/Game/manifest.json", "{ not json");
    game_store store;
    EXPECT_FALSE(store.open(dir / "N64", "Game", why));
    EXPECT_EQ(why, dir / "N64/Game/manifest.json" + " is not JSON that cd64-backup wrote");
    EXPECT_EQ(read_text(dir / "N64/Game/manifest.json"), "{ not json");
}

// Joined to the game's folder, "../x" would point beside it. One such entry makes the whole
// manifest unreadable, so no caller gets a path to follow out of the folder.
TEST(GameStore, AnEntryWhosePathLeavesItsFolderIsRefused) {
    scratch_dir dir;
    ::mkdir((dir / "Game").c_str(), 0700);
    write_text(dir / "Game/manifest.json",
               R"({"files":[{"path":"../x","sha256":"00","size":1,"kind":"rom"}]})");
    game_manifest manifest;
    std::string why;
    EXPECT_FALSE(read_manifest(dir / "Game", manifest, why));
    EXPECT_NE(why.find("an entry whose path leaves its folder: ../x"), std::string::npos) << why;
}

// Both locks are taken within one process, so the lock has to belong to the object holding it; a
// classic fcntl record lock belongs to the process and would let the second through. The second
// take returns at once with the reason.
TEST(LibraryLock, ASecondRunIsToldAnotherHoldsTheLibrary) {
    scratch_dir dir;
    library_lock first, second;
    std::string why;
    ASSERT_TRUE(first.take(dir.path(), why)) << why;
    EXPECT_FALSE(second.take(dir.path(), why));
    EXPECT_EQ(why, "another cd64-backup is storing into " + dir.path() +
                       "; run this one when it has ended");
}

TEST(UtcTime, ManifestAndFileNameForms) {
    EXPECT_EQ(utc_time_text(1798234803), "2026-12-25T21:40:03Z");
    // The colons become dashes because FAT and Windows file names cannot hold them; the date and
    // the closing Z stay, so names still sort by time.
    EXPECT_EQ(file_time_text("2026-12-25T21:40:03Z"), "2026-12-25T21-40-03Z");
}

} // namespace
