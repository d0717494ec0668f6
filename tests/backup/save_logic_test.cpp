// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-backup save against a scripted device: how many dumps and reads each
// cartridge costs, what is said of the differences, what is stored and with
// which status, byte for byte.

#include "backup/backup_run.h"
#include "backup/byte_compare.h"
#include "backup/library_store.h"
#include "rom_image.h"
#include "scripted_link.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace {

constexpr int64_t run_time = 1798234803; // 2026-12-25T21:40:03Z

// The mask is not zero, so each byte named does change; naming an offset twice would change it
// back. Offsets must lie inside the data, as nothing here checks them. The caller's bytes are
// untouched, since data is a copy.
bytes with_flips(bytes data, const std::vector<size_t>& offsets) {
    for (size_t at : offsets)
        data[at] ^= 0x5A;
    return data;
}

// The image is built on the first call. The constants further down call this while the program's
// statics are being initialised, so a function-local static is ready for them whatever the order.
const bytes& cartridge() {
    static const bytes image = make_rom_image(1 << 20, 11);
    return image;
}

// The seed decides the bytes: two reads of one seed agree, and two of different seeds are used as
// reads that disagree.
bytes save_bytes(uint32_t seed) {
    return pattern_bytes(N64_SRAM_BYTES, seed);
}

struct dump_case {
    const char* name;
    // Handed out by the link in this order, one for each dump the run asks for.
    std::vector<bytes> dumps;
    bool catalogue_knows; // the first dump's MD5 under a good name
    // The number of dumps the run must have asked for, which may not exceed the number supplied
    // above.
    int dumps_taken;
    int status;
    std::vector<std::string> lines; // each must appear in what was said
    const char* verified;           // the ROM's, or null when none is kept
    size_t bad_dumps_kept;
};

void PrintTo(const dump_case& row, std::ostream* out) {
    *out << row.name;
}

class DumpAgreement : public ::testing::TestWithParam<dump_case> {};

struct run_outcome {
    int status;
    std::string said;
    game_manifest manifest;
};

// Runs one save into the library of the given directory and reads the manifest back from disk. A
// null catalogue means that none was read. Results and progress share a stream, so said holds
// both.
run_outcome save_with(scripted_link& link, const scratch_dir& dir, const backup_request& request,
                      const rom_catalogue* catalogue) {
    std::ostringstream out;
    backup_context context;
    context.link = &link;
    context.library = dir / "library";
    context.catalogue = catalogue;
    context.out = &out;
    context.progress = &out;
    context.tool = "cd64-backup test";
    // The clock does not move, so the saves of several runs into one directory bear the same
    // second.
    context.clock = [] { return run_time; };
    run_outcome result;
    result.status = run_save(request, context);
    result.said = out.str();
    std::vector<std::string> games = game_folders(context.library);
    // With no game folder, or more than one, the manifest stays empty. A test that looks at it
    // therefore needs a directory in which one game was stored.
    if (games.size() == 1) {
        std::string why;
        EXPECT_TRUE(read_manifest(context.library + "/" + games[0], result.manifest, why)) << why;
    }
    return result;
}

TEST_P(DumpAgreement, DumpsUntilKnownOrTwoAgree) {
    const dump_case& row = GetParam();
    scratch_dir dir;
    scripted_link link;
    link.dumps.assign(row.dumps.begin(), row.dumps.end());
    save_place sram{n64_save_kind::sram_256k, 0};
    // The reads are scripted in each row, also where the dumps never agree, so a count of 0 below
    // shows that the run chose not to read the save and not that there was nothing to read.
    link.script_reads(sram, {save_bytes(3), save_bytes(3)});
    rom_catalogue catalogue;
    if (row.catalogue_knows) {
        std::string why;
        // The entry is keyed by the MD5 of the first dump, so the first dump is recognised and no
        // second one is needed.
        ASSERT_TRUE(
            parse_catalogue(catalogue_entry_text(md5_hex(row.dumps[0]),
                                                 {"GoodName=Known Game (U) [!]", "SaveType=SRAM"}),
                            catalogue, why))
            << why;
    }
    backup_request request;
    request.save = save_choice{n64_save_kind::sram_256k};
    run_outcome run = save_with(link, dir, request, row.catalogue_knows ? &catalogue : nullptr);
    EXPECT_EQ(run.status, row.status) << run.said;
    EXPECT_EQ(link.dump_calls, row.dumps_taken);
    for (const auto& line : row.lines)
        EXPECT_NE(run.said.find(line), std::string::npos) << "no \"" << line << "\" in\n"
                                                          << run.said;
    size_t bad = 0;
    // Sorts the ROM entries: those flagged bad are counted, the one without the flag is the ROM
    // the run vouches for. The pointer leads into run.manifest.files and holds as long as that
    // vector is left alone.
    const manifest_entry* rom = nullptr;
    for (const auto& e : run.manifest.files)
        if (e.kind == "rom") {
            if (std::find(e.flags.begin(), e.flags.end(), "bad") != e.flags.end())
                ++bad;
            else
                rom = &e;
        }
    EXPECT_EQ(bad, row.bad_dumps_kept);
    if (row.verified) {
        ASSERT_NE(rom, nullptr) << run.said;
        EXPECT_EQ(rom->verified, row.verified);
        // The bytes are compared with the undamaged image, also in the row whose first dump is
        // flaky, so storing the first dump instead of an agreeing one would fail here. The
        // folder's name comes from the catalogue if it knows the dump, else from the ROM's header.
        EXPECT_EQ(read_file(dir / "library/" +
                            (row.catalogue_knows ? "Known Game (U) [!]" : "TEST IMAGE (NTIE)") +
                            "/" + rom->path),
                  cartridge());
        EXPECT_EQ(link.read_calls, 2) << "the save is read once the dump is known";
    } else {
        EXPECT_EQ(rom, nullptr);
        EXPECT_EQ(link.read_calls, 0) << "no save is read after dumps that never agree";
    }
}

// Offsets 0x1000 and 0x1001 touch and count as one range, 0x8000 is another: three bytes in two
// ranges, as the message expected below says.
const bytes flaky_once = with_flips(cartridge(), {0x1000, 0x1001, 0x8000});
const bytes flaky_twice = with_flips(cartridge(), {0x20000});

// Each dump is compared with those before it until two agree. In first_flaky_then_two_agree the
// third settles it, the flaky first is dropped and the status is 0. In none_agree no pair matches,
// so all three are kept as bad, nothing is verified and the status is 1.
INSTANTIATE_TEST_SUITE_P(
    Dumps, DumpAgreement,
    ::testing::Values(
        dump_case{.name = "known_good_after_one",
                  .dumps = {cartridge()},
                  .catalogue_knows = true,
                  .dumps_taken = 1,
                  .status = 0,
                  .lines = {"a known good dump, Known Game (U) [!]: done after one dump"},
                  .verified = "catalogue",
                  .bad_dumps_kept = 0},
        dump_case{.name = "two_agree",
                  .dumps = {cartridge(), cartridge()},
                  .catalogue_knows = false,
                  .dumps_taken = 2,
                  .status = 0,
                  .lines = {"1/3 the second dump agrees with the first, byte for byte"},
                  .verified = "two agreeing dumps",
                  .bad_dumps_kept = 0},
        dump_case{.name = "first_flaky_then_two_agree",
                  .dumps = {flaky_once, cartridge(), cartridge()},
                  .catalogue_knows = false,
                  .dumps_taken = 3,
                  .status = 0,
                  .lines = {"the first and second dumps differ: 3 bytes differ, in 2 ranges, "
                            "the first at 0x1000, 0x8000",
                            "the third dump agrees with the second, byte for byte"},
                  .verified = "two agreeing dumps",
                  .bad_dumps_kept = 0},
        dump_case{.name = "none_agree",
                  .dumps = {flaky_once, cartridge(), flaky_twice},
                  .catalogue_knows = false,
                  .dumps_taken = 3,
                  .status = 1,
                  .lines = {"the second and third dumps differ: 1 byte differs, in 1 range, "
                            "at 0x20000",
                            "no two of the 3 dumps agree"},
                  .verified = nullptr,
                  .bad_dumps_kept = 3}),
    [](const auto& row) { return std::string(row.param.name); });

struct read_case {
    const char* name;
    // Its length is also the number of reads expected, so a row gives exactly as many as the run
    // should use.
    std::vector<bytes> reads;
    int status;
    std::vector<std::string> lines;
    const char* verified; // of the version kept, null when none is
    // The flags expected on each save file kept, not on the run as a whole.
    std::vector<std::string> flags;
    size_t files; // save files kept
};

void PrintTo(const read_case& row, std::ostream* out) {
    *out << row.name;
}

class SaveReads : public ::testing::TestWithParam<read_case> {};

TEST_P(SaveReads, ReadTwiceAThirdTimeWhenTheyDiffer) {
    const read_case& row = GetParam();
    scratch_dir dir;
    scripted_link link;
    link.dumps = {cartridge(), cartridge()};
    save_place sram{n64_save_kind::sram_256k, 0};
    link.script_reads(sram, row.reads);
    backup_request request;
    request.save = save_choice{n64_save_kind::sram_256k};
    run_outcome run = save_with(link, dir, request, nullptr);
    EXPECT_EQ(run.status, row.status) << run.said;
    // Two reads when they agree, a third when they do not, and no more after that.
    EXPECT_EQ(link.read_calls, static_cast<int>(row.reads.size()));
    for (const auto& line : row.lines)
        EXPECT_NE(run.said.find(line), std::string::npos) << "no \"" << line << "\" in\n"
                                                          << run.said;
    std::vector<const manifest_entry*> saves;
    for (const auto& e : run.manifest.files)
        if (e.kind == "sram")
            saves.push_back(&e);
    // Fatal, because the checks below index into saves and would run past its end if too few files
    // were kept.
    ASSERT_EQ(saves.size(), row.files) << run.said;
    if (row.verified) {
        EXPECT_EQ(saves[0]->verified, row.verified);
        EXPECT_EQ(saves[0]->path, "saves/2026-12-25T21-40-03Z.sra");
        EXPECT_EQ(saves[0]->flags, row.flags);
        // The second read belongs to the agreeing pair in both kinds of success: first with
        // second, or second with third. The first read would be the wrong one to compare with when
        // it is the odd one out.
        EXPECT_EQ(read_file(dir / "library/TEST IMAGE (NTIE)/" + saves[0]->path), row.reads[1]);
    } else {
        // When no reads agree, the entries stand in the order of reading and the file names count
        // from 1, so entry 0 is read1 and holds the first read's bytes.
        for (size_t n = 0; n < saves.size(); ++n) {
            EXPECT_EQ(saves[n]->path,
                      "saves/2026-12-25T21-40-03Z-read" + std::to_string(n + 1) + "-disagrees.sra");
            EXPECT_EQ(saves[n]->flags, row.flags);
            EXPECT_EQ(read_file(dir / "library/TEST IMAGE (NTIE)/" + saves[n]->path), row.reads[n]);
        }
    }
}

// All bytes 0xFF is what the run takes for a save memory that holds nothing.
const bytes blank_sram(N64_SRAM_BYTES, 0xFF);

// In second_and_third_agree the first read has byte 7 changed, so the run reports one differing
// byte at 0x7 and reads again. In the blank row both reads agree, so the file is kept as verified
// with status 0, and the flag is the sole sign that it may be worthless.
INSTANTIATE_TEST_SUITE_P(
    Reads, SaveReads,
    ::testing::Values(
        read_case{.name = "two_agree",
                  .reads = {save_bytes(3), save_bytes(3)},
                  .status = 0,
                  .lines = {"2/3 reading the SRAM 256 Kbit, 32,768 bytes: first read",
                            "2/3 reading the SRAM 256 Kbit, 32,768 bytes: second read",
                            "  SRAM 256 Kbit: saves/2026-12-25T21-40-03Z.sra, 32,768 bytes, two "
                            "agreeing reads"},
                  .verified = "two agreeing reads",
                  .flags = {},
                  .files = 1},
        read_case{.name = "second_and_third_agree",
                  .reads = {with_flips(save_bytes(3), {7}), save_bytes(3), save_bytes(3)},
                  .status = 0,
                  .lines = {"the first and second reads differ: 1 byte differs, in 1 range, at "
                            "0x7",
                            "third read"},
                  .verified = "two of three reads agree",
                  .flags = {},
                  .files = 1},
        read_case{.name = "none_agree",
                  .reads = {save_bytes(3), save_bytes(4), save_bytes(5)},
                  .status = 1,
                  .lines = {"the SRAM 256 Kbit reads differently each time (dirty contacts, or "
                            "a failing battery): every read is kept, flagged bad"},
                  .verified = nullptr,
                  .flags = {"bad"},
                  .files = 3},
        read_case{.name = "blank",
                  .reads = {blank_sram, blank_sram},
                  .status = 0,
                  .lines = {"flagged: saves/2026-12-25T21-40-03Z.sra: blank: the battery may be "
                            "dead, or the game never saved"},
                  .verified = "two agreeing reads",
                  .flags = {"blank"},
                  .files = 1}),
    [](const auto& row) { return std::string(row.param.name); });

// Each save is compared with all versions kept, not just the newest. The runs store seed 3, find
// it unchanged, store seed 4 as a second version, then meet seed 3 again and point to the older
// file, so the counts are 1, 1, 2, 2.
TEST(SaveVersions, AnIdenticalSaveAddsNoFileAndAChangedOneDoes) {
    scratch_dir dir;
    scripted_link link;
    save_place sram{n64_save_kind::sram_256k, 0};
    backup_request request;
    request.save = save_choice{n64_save_kind::sram_256k};
    // The save of each run: the first twice, a changed one, then the first again.
    const uint32_t seeds[] = {3, 3, 4, 3};
    for (int run = 0; run < 4; ++run) {
        // The script is filled again for each run: no catalogue is given, so each run takes two
        // dumps as well as two reads.
        link.dumps = {cartridge(), cartridge()};
        link.script_reads(sram, {save_bytes(seeds[run]), save_bytes(seeds[run])});
        run_outcome outcome = save_with(link, dir, request, nullptr);
        ASSERT_EQ(outcome.status, 0) << outcome.said;
        size_t versions = 0, roms = 0;
        // The conditional yields the counter itself, not a copy, so the increment lands on roms or
        // versions; whatever is not a ROM counts as a version.
        for (const auto& e : outcome.manifest.files)
            (e.kind == "rom" ? roms : versions)++;
        EXPECT_EQ(roms, 1u) << "the ROM is kept once per MD5";
        EXPECT_EQ(versions, run < 2 ? 1u : 2u) << "a save kept before adds no file";
        // The newest version matches, which is said as "unchanged since"; a match with an older
        // one, in the last run, has a wording of its own.
        if (run == 1) {
            EXPECT_NE(outcome.said.find("  SRAM 256 Kbit: unchanged since 2026-12-25T21:40:03Z "
                                        "(saves/2026-12-25T21-40-03Z.sra)\n"),
                      std::string::npos)
                << outcome.said;
        }
        if (run == 2) {
            // Read in the same second as the first: a free name beside it.
            EXPECT_NE(outcome.said.find("saves/2026-12-25T21-40-03Z-2.sra, 32,768 bytes"),
                      std::string::npos)
                << outcome.said;
        }
        if (run == 3) {
            EXPECT_NE(outcome.said.find("  SRAM 256 Kbit: the same as the version of "
                                        "2026-12-25T21:40:03Z (saves/2026-12-25T21-40-03Z.sra)\n"),
                      std::string::npos)
                << outcome.said;
        }
    }
}

// The ROM needs no save type, so it is dumped and stored before the run gives up: the user can
// name the type next time without having lost the dump. No save is read on a guess.
TEST(SaveKinds, AnUnknownSaveTypeStopsWithTheChoicesAndKeepsTheRom) {
    scratch_dir dir;
    scripted_link link;
    link.dumps = {cartridge(), cartridge()};
    // A request left as it is made names no save type, and there is no catalogue to supply one.
    run_outcome run = save_with(link, dir, backup_request{}, nullptr);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(link.read_calls, 0);
    EXPECT_NE(run.said.find("the save type of this cartridge is not known (no catalogue was "
                            "read): name it with --save "
                            "eeprom4k|eeprom16k|sram|sram768|flash|none"),
              std::string::npos)
        << run.said;
    ASSERT_EQ(run.manifest.files.size(), 1u);
    EXPECT_EQ(run.manifest.files[0].kind, "rom");
}

// The type comes from the catalogue when the request names none. When both name one, the switch
// wins and the run says so, since the catalogue may be wrong but the user should know that they
// differ.
TEST(SaveKinds, TheCatalogueChoosesAndADisagreeingSaveSwitchIsSaid) {
    scratch_dir dir;
    rom_catalogue catalogue;
    std::string why;
    ASSERT_TRUE(
        parse_catalogue(catalogue_entry_text(md5_hex(cartridge()), {"GoodName=Known Game (U) [!]",
                                                                    "SaveType=Eeprom 4KB"}),
                        catalogue, why));
    scripted_link link;
    link.dumps = {cartridge(), cartridge()};
    save_place eeprom{n64_save_kind::eeprom_4k, 0};
    // The CD64 reads its whole EEPROM window: a 4 Kbit chip's version is
    // kept as the 2,048 bytes it sent.
    link.script_reads(eeprom,
                      {pattern_bytes(N64_EEPROM_BYTES, 8), pattern_bytes(N64_EEPROM_BYTES, 8)});
    run_outcome by_catalogue = save_with(link, dir, backup_request{}, &catalogue);
    EXPECT_EQ(by_catalogue.status, 0) << by_catalogue.said;
    EXPECT_EQ(by_catalogue.manifest.save, "eeprom4k");
    EXPECT_NE(by_catalogue.said.find("reading the EEPROM 4 Kbit, 2,048 bytes: first read"),
              std::string::npos)
        << by_catalogue.said;

    // A fresh directory keeps the first run's version out of the way, so the second run starts
    // from an empty library.
    scratch_dir other;
    // Assigning anew drops whatever the first run left unused; one dump is enough here, because
    // the catalogue knows its MD5.
    link.dumps = {cartridge()};
    save_place sram{n64_save_kind::sram_256k, 0};
    link.script_reads(sram, {save_bytes(2), save_bytes(2)});
    backup_request request;
    request.save = save_choice{n64_save_kind::sram_256k};
    run_outcome overruled = save_with(link, other, request, &catalogue);
    EXPECT_EQ(overruled.status, 0) << overruled.said;
    EXPECT_NE(overruled.said.find("2/3 the catalogue says eeprom4k; --save sram is used\n"),
              std::string::npos)
        << overruled.said;
}

// Steps are counted as the dump, the cartridge's save, one for each pak, and the storing: two paks
// make five, so pak 1 is step 3 and pak 3 is step 4. A cartridge without a save still takes its
// step.
TEST(SaveKinds, NoneReadsNoSaveAndPaksAreReadEachInTurn) {
    scratch_dir dir;
    scripted_link link;
    link.dumps = {cartridge(), cartridge()};
    for (int pak : {1, 3})
        link.script_reads({n64_save_kind::controller_pak, pak},
                          {pattern_bytes(N64_CONTROLLER_PAK_BYTES, 20 + pak),
                           pattern_bytes(N64_CONTROLLER_PAK_BYTES, 20 + pak)});
    backup_request request;
    // A choice holding no kind means that the cartridge has no save. That is not the same as
    // leaving the choice unset, which stops the run when no catalogue gives the type.
    request.save = save_choice{std::nullopt};
    request.paks = {1, 3};
    run_outcome run = save_with(link, dir, request, nullptr);
    EXPECT_EQ(run.status, 0) << run.said;
    EXPECT_NE(run.said.find("2/5 the cartridge keeps no save\n"), std::string::npos) << run.said;
    EXPECT_NE(run.said.find("4/5 reading controller pak 3, 32,768 bytes: second read\n"),
              std::string::npos)
        << run.said;
    EXPECT_NE(run.said.find("  controller pak 3: saves/2026-12-25T21-40-03Z-pak3.mpk"),
              std::string::npos)
        << run.said;
    // The ROM and one file for each of the two paks; nothing is listed for the cartridge's missing
    // save.
    EXPECT_EQ(run.manifest.files.size(), 3u);
}

} // namespace

namespace {

// A link whose reads of one place fail, as a device that stops answering.
class failing_pak_link : public scripted_link {
  public:
    // The failing call is counted here because the base class, which is not reached for a pak,
    // would otherwise do it; other places go on to the script. The reason set in why is what the
    // run has to repeat to the user.
    bool read_save(const save_place& place, const std::string& path, std::string& why) override {
        if (place.kind == n64_save_kind::controller_pak) {
            ++read_calls;
            why = "cd64 failed (status 1): Error! Timed out!";
            return false;
        }
        return scripted_link::read_save(place, path, why);
    }
};

// The SRAM has been read twice and agrees before pak 1 fails, so it and the ROM are stored and
// listed although the run as a whole fails. Pak 2 is not tried: the device has stopped answering.
TEST(SaveFailures, ADeviceThatStopsMidWayKeepsWhatWasVerifiedAndEndsWithStatusOne) {
    scratch_dir dir;
    failing_pak_link link;
    link.dumps = {cartridge(), cartridge()};
    link.script_reads({n64_save_kind::sram_256k, 0}, {save_bytes(6), save_bytes(6)});
    backup_request request;
    request.save = save_choice{n64_save_kind::sram_256k};
    request.paks = {1, 2};
    run_outcome run = save_with(link, dir, request, nullptr);
    EXPECT_EQ(run.status, 1);
    // Two reads of the SRAM and the one of pak 1 that failed, which is not tried again either.
    EXPECT_EQ(link.read_calls, 3) << "no pak after the one that failed";
    EXPECT_NE(run.said.find("cd64-backup: reading controller pak 1 failed: cd64 failed (status "
                            "1): Error! Timed out!\n"),
              std::string::npos)
        << run.said;
    std::vector<std::string> kinds;
    for (const auto& e : run.manifest.files)
        kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"rom", "sram"}));
}

TEST(SaveSummary, JsonIsOneObjectWithWhatWasStored) {
    scratch_dir dir;
    scripted_link link;
    link.dumps = {cartridge(), cartridge()};
    link.script_reads({n64_save_kind::sram_256k, 0}, {blank_sram, blank_sram});
    backup_request request;
    request.save = save_choice{n64_save_kind::sram_256k};
    request.json = true;
    // Two streams here, unlike in save_with: with JSON asked for, out must hold the object and
    // nothing else, or a program reading it could not parse it, so the progress lines have to go
    // elsewhere.
    std::ostringstream out, progress;
    backup_context context;
    context.link = &link;
    context.library = dir / "library";
    context.out = &out;
    context.progress = &progress;
    context.tool = "cd64-backup test";
    context.clock = [] { return run_time; };
    ASSERT_EQ(run_save(request, context), 0) << out.str();
    std::string text = out.str();
    // The first line end is also the last character, so there is one line and it is complete.
    ASSERT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
    nlohmann::json summary = nlohmann::json::parse(text);
    EXPECT_EQ(summary["folder"], dir / "library/TEST IMAGE (NTIE)");
    EXPECT_EQ(summary["rom"]["path"], "rom-" + md5_hex(cartridge()) + ".z64");
    EXPECT_EQ(summary["rom"]["verified"], "two agreeing dumps");
    EXPECT_EQ(summary["rom"]["stored"], true);
    EXPECT_EQ(summary["save"], "sram");
    // Compared as parsed values, so the order of the keys and the line breaks in the expected text
    // do not matter, but a key too many or too few does.
    EXPECT_EQ(summary["saves"],
              nlohmann::json::parse(R"j([{"kind":"sram","verified":"two agreeing reads",
                  "path":"saves/2026-12-25T21-40-03Z.sra","size":32768,"stored":true,
                  "flags":["blank"]}])j"));
    // A blank save is flagged on its own entry and is not a problem of the run: the list is there
    // but empty, and the status stays 0.
    EXPECT_EQ(summary["problems"], nlohmann::json::array());
    EXPECT_EQ(summary["status"], 0);
    EXPECT_NE(progress.str().find("1/3 dumping the cartridge: first dump\n"), std::string::npos);
}

} // namespace

namespace {

struct size_case {
    const char* name;
    n64_save_kind kind;
    // How many bytes the scripted reads return, which need not be what the memory holds.
    size_t read;
    bool flagged;
};

void PrintTo(const size_case& row, std::ostream* out) {
    *out << row.name;
}

class ReadSizes : public ::testing::TestWithParam<size_case> {};

// A size that does not fit is remarked on but does not fail the run: both reads agree, so the
// status is 0 either way, and the note asks whether the right kind was named.
TEST_P(ReadSizes, ASizeTheMemoryCannotHaveIsFlagged) {
    const size_case& row = GetParam();
    scratch_dir dir;
    scripted_link link;
    link.dumps = {cartridge(), cartridge()};
    save_place place{row.kind, 0};
    link.script_reads(place, {pattern_bytes(row.read, 5), pattern_bytes(row.read, 5)});
    backup_request request;
    request.save = save_choice{row.kind};
    run_outcome run = save_with(link, dir, request, nullptr);
    EXPECT_EQ(run.status, 0) << run.said;
    // Built from the same table of kinds that the program shares, so a change of a memory's name
    // or size there carries over to this text. For sram_half it starts with "16,384 bytes read".
    std::string note = grouped(row.read) + " bytes read; the " +
                       n64_save_kind_info(row.kind).memory + " holds " +
                       grouped(n64_save_kind_info(row.kind).bytes) + " (is the save kind right?)";
    // Checks both ways: the note must be there for a flagged row and must be absent for the
    // others.
    EXPECT_EQ(run.said.find(note) != std::string::npos, row.flagged) << run.said;
}

// Some kinds have more than one fitting size. A 4 Kbit EEPROM may come as the chip's 512 bytes or
// as the whole window the CD64 reads, and banked SRAM as its first bank of 32,768 bytes. Flash
// read at the size of an SRAM is flagged, as is an SRAM cut to half.
INSTANTIATE_TEST_SUITE_P(Kinds, ReadSizes,
                         ::testing::Values(size_case{.name = "sram_whole",
                                                     .kind = n64_save_kind::sram_256k,
                                                     .read = N64_SRAM_BYTES,
                                                     .flagged = false},
                                           size_case{.name = "sram_half",
                                                     .kind = n64_save_kind::sram_256k,
                                                     .read = 16384,
                                                     .flagged = true},
                                           size_case{.name = "eeprom4k_window",
                                                     .kind = n64_save_kind::eeprom_4k,
                                                     .read = N64_EEPROM_BYTES,
                                                     .flagged = false},
                                           size_case{.name = "eeprom4k_chip",
                                                     .kind = n64_save_kind::eeprom_4k,
                                                     .read = 512,
                                                     .flagged = false},
                                           size_case{.name = "banked_sram_first_bank",
                                                     .kind = n64_save_kind::sram_768k,
                                                     .read = N64_SRAM_BYTES,
                                                     .flagged = false},
                                           size_case{.name = "flash_as_sram",
                                                     .kind = n64_save_kind::flash_1m,
                                                     .read = N64_SRAM_BYTES,
                                                     .flagged = true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
