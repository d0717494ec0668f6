// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-backup restore against a scripted device: the current save kept
// before anything is written, the version chosen, written and read back.

#include "backup/backup_run.h"
#include "backup/library_store.h"
#include "rom_image.h"
#include "scripted_link.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr int64_t first_time = 1798234803; // 2026-12-25T21:40:03Z
// An hour between the times gives each version a file name of its own: 21-40-03 for A, 22-40-03
// for B and 23-40-03 for what a restore keeps.
constexpr int64_t second_time = first_time + 3600;
constexpr int64_t restore_time = first_time + 7200; // 2026-12-25T23:40:03Z
// The second member is 0 for a memory in the cartridge; for a controller pak it is the pak's
// number.
const save_place sram{n64_save_kind::sram_256k, 0};

struct run_outcome {
    int status;
    std::string said;
};

// Results and progress go into one stream, so a search in said covers both in the order they were
// printed. The clock stands still at now, which makes the file names and times in the messages
// predictable. A request that is not a save is run as a restore.
run_outcome run_with(scripted_link& link, const std::string& library, int64_t now,
                     const backup_request& request) {
    std::ostringstream out;
    backup_context context;
    context.link = &link;
    context.library = library;
    context.out = &out;
    context.progress = &out;
    context.tool = "cd64-backup test";
    context.clock = [now] { return now; };
    int status = request.subcommand == backup_subcommand::save ? run_save(request, context)
                                                               : run_restore(request, context);
    return {status, out.str()};
}

bytes version_bytes(uint32_t seed) {
    return pattern_bytes(N64_SRAM_BYTES, seed);
}

// A library whose game keeps two versions of its SRAM, A (older) and B.
class Restore : public ::testing::Test {
  protected:
    // The library is built by two real save runs, not by hand, so manifest and files are as the
    // program writes them. Each run has two agreeing dumps, as no catalogue vouches for the first,
    // and two agreeing reads.
    void SetUp() override {
        bytes rom = make_rom_image(1 << 20, 12);
        for (auto [when, seed] : {std::pair{first_time, 1u}, std::pair{second_time, 2u}}) {
            link.dumps = {rom, rom};
            link.script_reads(sram, {version_bytes(seed), version_bytes(seed)});
            backup_request save;
            save.save = save_choice{n64_save_kind::sram_256k};
            run_outcome made = run_with(link, library(), when, save);
            // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
            // half-built library.
            ASSERT_EQ(made.status, 0) << made.said;
        }
        // The two saves above cost four reads; from here the count is of the restore's own.
        link.read_calls = 0;
    }

    std::string library() const { return dir / "N64"; }
    std::string game() const { return dir / "N64/TEST IMAGE (NTIE)"; }

    // The game is given by the start of its folder's name, and without a version the newest is
    // taken.
    run_outcome restore(std::optional<std::string> version = std::nullopt) {
        backup_request request;
        request.subcommand = backup_subcommand::restore;
        request.game = "TEST";
        request.version = version;
        return run_with(link, library(), restore_time, request);
    }

    scratch_dir dir;
    scripted_link link;
};

TEST_F(Restore, KeepsTheCurrentSaveThenWritesTheNewestAndReadsItBack) {
    // Two reads are scripted but three are counted below: the link answers the third, the
    // read-back, from what was written to it.
    link.script_reads(sram, {version_bytes(3), version_bytes(3)});
    run_outcome run = restore();
    EXPECT_EQ(run.status, 0) << run.said;
    ASSERT_EQ(link.writes.size(), 1u);
    // The save kept by this run is dated an hour after B, yet B is written: the current save must
    // not become the version it is about to be replaced with.
    EXPECT_EQ(link.writes[0].second, version_bytes(2)) << "the newest kept before the run";
    EXPECT_EQ(read_file(game() + "/saves/2026-12-25T23-40-03Z.sra"), version_bytes(3));
    EXPECT_EQ(link.read_calls, 3) << "twice before, once back";
    EXPECT_NE(run.said.find("The current save is kept as saves/2026-12-25T23-40-03Z.sra\n"),
              std::string::npos)
        << run.said;
    EXPECT_NE(run.said.find("Restored saves/2026-12-25T22-40-03Z.sra (read 2026-12-25T22:40:03Z) "
                            "to the SRAM 256 Kbit; the read-back matches it byte for byte\n"),
              std::string::npos)
        << run.said;
}

TEST_F(Restore, AnOlderVersionByItsTime) {
    // The cartridge already holds B, so the reads match a kept version and no new file is needed
    // before A is written over it.
    link.script_reads(sram, {version_bytes(2), version_bytes(2)});
    run_outcome run = restore("2026-12-25T21:40:03Z");
    EXPECT_EQ(run.status, 0) << run.said;
    ASSERT_EQ(link.writes.size(), 1u);
    EXPECT_EQ(link.writes[0].second, version_bytes(1));
    EXPECT_NE(run.said.find("The current save is unchanged since 2026-12-25T22:40:03Z"),
              std::string::npos)
        << run.said;
}

TEST_F(Restore, AReadBackThatDiffersFailsAndNamesWhatTheCartridgeHad) {
    // With writes not kept, the read-back comes from the third scripted read: B with one bit
    // changed at 0x100, hence one byte in one range.
    link.keeps_writes = false;
    link.script_reads(sram, {version_bytes(3), version_bytes(3), [] {
                                 bytes b = version_bytes(2);
                                 b[0x100] ^= 1;
                                 return b;
                             }()});
    run_outcome run = restore();
    EXPECT_EQ(run.status, 1) << run.said;
    EXPECT_NE(run.said.find("the read-back differs from saves/2026-12-25T22-40-03Z.sra: 1 byte "
                            "differs, in 1 range, at 0x100\nWhat the cartridge held before is "
                            "saves/2026-12-25T23-40-03Z.sra\n"),
              std::string::npos)
        << run.said;
}

TEST_F(Restore, ACurrentSaveThatReadsDifferentlyEachTimeStopsBeforeAnyWrite) {
    // Three reads that all differ give no copy of the current save to rely on, so overwriting it
    // could lose it for good. The reads are still stored, each under its number.
    link.script_reads(sram, {version_bytes(4), version_bytes(5), version_bytes(6)});
    run_outcome run = restore();
    EXPECT_EQ(run.status, 1) << run.said;
    EXPECT_TRUE(link.writes.empty());
    EXPECT_TRUE(file_exists(game() + "/saves/2026-12-25T23-40-03Z-read3-disagrees.sra"));
}

TEST_F(Restore, AVersionChangedOnDiskIsNotWritten) {
    bytes rotten = version_bytes(2);
    // One bit changes and the size does not, so the hash in the manifest has to catch it. That
    // check comes before the device is used, which is why no read is counted.
    rotten[5] ^= 0x80;
    // The test's own change, past the store's rule of never replacing.
    write_file(game() + "/saves/2026-12-25T22-40-03Z.sra", rotten);
    run_outcome run = restore();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(link.writes.empty());
    EXPECT_EQ(link.read_calls, 0);
    EXPECT_NE(run.said.find("is not what the manifest lists"), std::string::npos) << run.said;
}

struct choice_case {
    const char* name;
    std::string game;
    std::optional<std::string> version;
    const char* said;
};

void PrintTo(const choice_case& row, std::ostream* out) {
    *out << row.name;
}

class RestoreChoice : public Restore, public ::testing::WithParamInterface<choice_case> {};

// Game and version are settled from the library alone, so a mistyped name costs no session with
// the device: no reads are scripted and none may be made.
TEST_P(RestoreChoice, IsRefusedBeforeTheDeviceIsReached) {
    backup_request request;
    request.subcommand = backup_subcommand::restore;
    request.game = GetParam().game;
    request.version = GetParam().version;
    run_outcome run = run_with(link, library(), restore_time, request);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(link.read_calls, 0);
    EXPECT_TRUE(link.writes.empty());
    EXPECT_NE(run.said.find(GetParam().said), std::string::npos) << run.said;
}

// A version is matched by the start of its time: "2026-12-25" fits both 21:40:03 and 22:40:03 and
// is refused as unclear, while "2025-01-01" fits neither.
INSTANTIATE_TEST_SUITE_P(
    Choices, RestoreChoice,
    ::testing::Values(
        choice_case{.name = "no_such_game",
                    .game = "Zelda",
                    .version = std::nullopt,
                    .said = " is named Zelda or starts so"},
        choice_case{.name = "no_such_version",
                    .game = "TEST",
                    .version = "2025-01-01",
                    .said = "keeps no version of the SRAM 256 Kbit read at 2025-01-01"},
        choice_case{.name = "two_versions_match",
                    .game = "TEST",
                    .version = "2026-12-25",
                    .said = "--version 2026-12-25 names 2 versions; say more of the time"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Restore, AVersionOfAnotherSizeIsRefused) {
    // A version kept by hand beside the others, listed, of a size the SRAM cannot take.
    game_store store;
    std::string why;
    ASSERT_TRUE(store.open(library(), "TEST IMAGE (NTIE)", why)) << why;
    manifest_entry e;
    e.path = "saves/2026-12-25T23-00-00Z.sra";
    e.kind = "sram";
    e.read = "2026-12-25T23:00:00Z";
    e.verified = "two agreeing reads";
    // Going through the store gives the entry a true hash and size, so the check for changed files
    // passes and the size is what stops the restore. At 23:00 it is later than B, so it is chosen
    // without being named.
    ASSERT_TRUE(store.stage_bytes(e, pattern_bytes(1000, 9), why)) << why;
    ASSERT_TRUE(store.commit(why)) << why;
    run_outcome run = restore();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(link.writes.empty());
    EXPECT_NE(run.said.find("saves/2026-12-25T23-00-00Z.sra is 1,000 bytes; the SRAM 256 Kbit "
                            "takes 32,768; nothing was written"),
              std::string::npos)
        << run.said;
}

} // namespace
