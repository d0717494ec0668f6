// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-save pak, split and merge run as a user would, and saves that travel
// between the simulated CD64 (CD64_IO=sim:DIR), cd64 and cd64-save.

#include "n64/controller_pak.h"
#include "n64/pak_note.h"
#include "n64/save_format.h"
#include "save_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace {

// Runs the command-line programs on files in scratch folders and judges them by exit status,
// printed text and the bytes left on disk. Paks and saves come from the fixture helpers; save()
// runs cd64-save, cd64() runs the device's program, and results are read back with library calls
// such as check_pak. Within a test the commands build on each other, one's output file being the
// next one's input, so their order matters. Where a pak command must refuse, the pak is also
// compared byte for byte with what it was.
program_result save(const std::vector<std::string>& args) {
    return run_program(cd64_save_path(), args);
}

TEST(PakCommand, ListsEachNoteTheFreePagesAndTheTables) {
    scratch_dir dir;
    write_file(dir / "p.mpk", fixture_pak(two_notes()));
    program_result run = save({"pak", "list", dir / "p.mpk"});
    ASSERT_EQ(run.status, 0) << run.err;
    // A pak of 32768 bytes has 128 pages of 256 bytes. Pages 0 to 4 hold the pak's own tables,
    // which leaves 123 for notes; the two notes take 3 + 2 = 5 of them, so 118 are free. Note 2
    // starts at page 12 although note 1 ends at page 7: notes need not lie side by side.
    EXPECT_EQ(run.out,
              dir / "p.mpk" +
                  ":\n"
                  "  ID block at 0x20, 0x60, 0x80, 0xC0: good, good, good, good\n"
                  "  index table (page 1): sum good; its copy (page 2): sum good, the same\n"
                  "  note 1: NSME (N cartridge, game SM, E North America), publisher 01, "
                  "\"SUPER MARIO 64\", 3 pages from page 5\n"
                  "  note 2: CZLE (C cartridge with a 64DD expansion, game ZL, E North America), "
                  "publisher 01, \"ZELDA.A\", 2 pages from page 12\n"
                  "  free pages: 118 of 123\n");
}

// Takes a note through its file form and back. The data must return exactly, and the entry too but
// for where the note lies.
TEST(PakCommand, ExtractDeleteInsertGivesBackTheSameNoteBytes) {
    scratch_dir dir;
    bytes pak = fixture_pak(two_notes());
    write_file(dir / "p.mpk", pak);
    program_result run = save({"pak", "extract", dir / "p.mpk", "2", dir / "zelda.note"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "cd64-save: wrote " + dir / "zelda.note" + ": note 2, \"ZELDA.A\", 2 pages\n");
    bytes note_file = read_file(dir / "zelda.note");
    pak_note_contents note;
    std::string why;
    ASSERT_TRUE(read_pak_note(note_file, note, why)) << why;
    EXPECT_EQ(note.data, fixture_note_data(two_notes()[1]));

    run = save({"pak", "delete", dir / "p.mpk", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The delete has to come before the insert: while the pak still holds the note, the same
    // insert is refused, as the end of this test shows.
    EXPECT_EQ(check_pak(read_file(dir / "p.mpk")).notes.size(), 1u);
    run = save({"pak", "insert", dir / "p.mpk", dir / "zelda.note"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "cd64-save: inserted \"ZELDA.A\" into " + dir / "p.mpk" + ": 2 pages\n");
    bytes back = read_file(dir / "p.mpk");
    pak_report report = check_pak(back);
    ASSERT_TRUE(report.sound()) << ::testing::PrintToString(report.flaws);
    // An ASSERT, because notes[1] is read below and would be out of range with fewer than two
    // notes.
    ASSERT_EQ(report.notes.size(), 2u);
    EXPECT_EQ(pak_note_data(back, report.notes[1]), fixture_note_data(two_notes()[1]));
    bytes entry = fixture_entry(two_notes()[1]);
    // Bytes 6 and 7 of an entry hold the note's first page, which may change when the note is put
    // in again. Page numbers stay below 128, so of the two only byte 7 can differ, and it alone is
    // left out.
    for (size_t i = 0; i < 32; ++i)
        if (i != 7) {
            EXPECT_EQ(report.notes[1].entry.bytes[i], entry[i]) << i;
        }
    // A second copy is refused, and the pak stays as it is.
    run = save({"pak", "insert", dir / "p.mpk", dir / "zelda.note"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("holds this note already, as note 2"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir / "p.mpk"), back);
}

TEST(PakCommand, CheckFailsADamagedPakAndRepairMakesItPass) {
    scratch_dir dir;
    bytes pak = fixture_pak(two_notes());
    // The ID block is 32 bytes long, so 0x1F is the last byte of the copy at 0x60 and the low byte
    // of its inverted sum. Flipping 0x0C there gives the XOR 0x000C that the report names.
    pak[0x60 + 0x1F] ^= 0x0C; // a DexDrive copy
    // Page 1 starts at 0x100. Page 2 is left alone, so this one flipped bit brings two messages:
    // the sum does not check, and the table differs from its copy.
    pak[0x101] ^= 1;          // the index table's sum
    write_file(dir / "p.mpk", pak);
    program_result run = save({"pak", "check", dir / "p.mpk"});
    EXPECT_EQ(run.status, 1);
    // The whole output is compared, so the order of the messages counts as well as their wording.
    EXPECT_EQ(run.out, dir / "p.mpk" +
                           ": the ID block's copy at 0x60 has its inverted sum XOR 0x000C, as "
                           "DexDrive files often do\n" +
                           dir / "p.mpk" + ": the index table's sum (page 1) does not check\n" +
                           dir / "p.mpk" +
                           ": the index table's copy (page 2) differs from the table (page 1)\n" +
                           dir / "p.mpk" + ": fails check (--repair fixes what can be fixed)\n");
    // Without --repair, check only reads: the damage must still be in the file.
    EXPECT_EQ(read_file(dir / "p.mpk"), pak);
    run = save({"pak", "check", "--repair", dir / "p.mpk"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(": repair: wrote the good ID block at 0x20 over the one at 0x60\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(": repaired, passes check\n"), std::string::npos) << run.out;
    // Each damaged byte had a good copy elsewhere in the pak, so repair must give back the very
    // bytes of the undamaged fixture and not just some pak that passes.
    EXPECT_EQ(read_file(dir / "p.mpk"), fixture_pak(two_notes()));
    run = save({"pak", "check", dir / "p.mpk"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, dir / "p.mpk" + ": passes check\n");
}

TEST(PakCommand, RepairLeavesAFileWithNoIdBlockAsItIs) {
    scratch_dir dir;
    // As long as a real pak, so it is the content that fails the check and not the size.
    bytes noise = pattern_bytes(32768, 77);
    write_file(dir / "noise.mpk", noise);
    program_result run = save({"pak", "check", "--repair", dir / "noise.mpk"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(": repair: no copy of the ID block could be saved: nothing repaired; "
                           "only a format (cd64-save pak format) makes the pak usable\n"),
              std::string::npos)
        << run.out;
    // With no ID block to copy from, repair must write nothing at all, not even a partly mended
    // file.
    EXPECT_EQ(read_file(dir / "noise.mpk"), noise);
}

TEST(PakCommand, FormatMakesAnEmptyPakAndKeepsADexDriveHeader) {
    scratch_dir dir;
    program_result run = save({"pak", "format", dir / "new.mpk"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The file need not exist beforehand; format creates it.
    EXPECT_EQ(read_file(dir / "new.mpk"), formatted_pak());
    bytes dex = fixture_file(save_format::dexdrive, n64_save_kind::controller_pak,
                             fixture_pak(two_notes()));
    // A mark inside the header. If format wrote a new header instead of keeping the old one, the
    // mark would be lost and the comparison below would fail.
    dex[0x40] = 'x';
    write_file(dir / "d.n64", dex);
    run = save({"pak", "format", dir / "d.n64"});
    ASSERT_EQ(run.status, 0) << run.err;
    bytes formatted = read_file(dir / "d.n64");
    // An ASSERT, because the comparisons below step 4160 bytes into formatted and rely on it being
    // as long as dex.
    ASSERT_EQ(formatted.size(), dex.size());
    // A DexDrive file is a header of 4160 bytes followed by the pak. The header must stay as it
    // was, and everything after it must equal a newly formatted pak.
    EXPECT_TRUE(std::equal(dex.begin(), dex.begin() + 4160, formatted.begin()));
    EXPECT_EQ(bytes(formatted.begin() + 4160, formatted.end()), formatted_pak());
}

// One command line that must be refused, with a part of the error it must print. The scratch
// folder's path is not known when the table of cases is built, so args holds placeholders: "P" for
// the pak and "S" for a file of 100 zero bytes.
struct pak_refusal_case {
    const char* name;
    std::vector<std::string> args; // after "pak"; "P" is the pak
    std::string message;
};

// GoogleTest finds this overload through the argument's type and prints the case's name in place
// of the struct's raw bytes.
void PrintTo(const pak_refusal_case& row, std::ostream* out) {
    *out << row.name;
}

class PakCommandRefuses : public ::testing::TestWithParam<pak_refusal_case> {};

TEST_P(PakCommandRefuses, SayingWhyAndLeavingThePak) {
    scratch_dir dir;
    bytes pak = fixture_pak(two_notes());
    write_file(dir / "p.mpk", pak);
    write_file(dir / "short", bytes(100, 0));
    std::vector<std::string> args = {"pak"};
    // Only an argument that is exactly "P" or "S" is replaced, so insert, P, S becomes insert with
    // the paths of p.mpk and short, and the other words pass through unchanged.
    for (const std::string& arg : GetParam().args)
        args.push_back(arg == "P" ? dir / "p.mpk" : arg == "S" ? dir / "short" : arg);
    program_result run = save(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir / "p.mpk"), pak);
}

// The lambda turns name into part of the test's name, so each name must be unique here and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PakCommandRefuses,
    ::testing::Values(
        pak_refusal_case{
            .name = "no_such_note", .args = {"delete", "P", "7"}, .message = "holds no note 7"},
        pak_refusal_case{.name = "note_number_out_of_range",
                         .args = {"extract", "P", "17", "x.note"},
                         .message = "NOTE is a note's number, 1-16"},
        pak_refusal_case{.name = "not_a_note_file",
                         .args = {"insert", "P", "S"},
                         .message = "is not a note file: it does not begin with a note file's "
                                    "header"},
        pak_refusal_case{.name = "not_a_pak",
                         .args = {"list", "S"},
                         .message = "is 100 bytes, not a controller pak (32768)"},
        pak_refusal_case{
            .name = "no_action", .args = {"move", "P"}, .message = "pak has no action 'move'"},
        pak_refusal_case{.name = "repair_outside_check",
                         .args = {"list", "--repair", "P"},
                         .message = "pak list takes no option --repair"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitMerge, SplitWritesTheSectionsThatHoldSomethingInCartOrder) {
    for (save_format layout : {save_format::retroarch, save_format::retroarch_parallel}) {
        // Made anew for each layout, so that files left by the first cannot satisfy the checks on
        // the second.
        scratch_dir dir;
        bytes eeprom = fixture_save(n64_save_kind::eeprom_16k);
        bytes sram = fixture_save(n64_save_kind::sram_256k);
        bytes pak = fixture_pak(two_notes());
        // Only three sections are given contents. Split must recognise the rest as holding
        // nothing.
        bytes srm = fixture_srm(
            layout, {{save_part::eeprom, eeprom}, {save_part::pak3, pak}, {save_part::sram, sram}});
        write_file(dir / "game.srm", srm);
        std::vector<std::string> args = {"split", dir / "game.srm", dir / "out"};
        program_result run = save(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir / "out/eeprom.eep"), eeprom);
        EXPECT_EQ(read_file(dir / "out/pak3.mpk"), pak);
        EXPECT_EQ(read_file(dir / "out/sram.sra"), sram);
        // These sections are in the .srm too, but hold nothing, so a plain split makes no file for
        // them; the run with --all below must write one for every part.
        for (const char* absent : {"pak1.mpk", "pak2.mpk", "pak4.mpk", "flash.fla"})
            EXPECT_FALSE(file_exists(dir / "out" + "/" + absent)) << absent;

        // Merge gets only the three files that split wrote, yet the result must equal the first
        // .srm byte for byte, so it has to fill the sections not named just as the fixture does.
        program_result merged = save(
            {"merge", "--layout", save_format_info(layout).name, "--eeprom", dir / "out/eeprom.eep",
             "--pak3", dir / "out/pak3.mpk", "--sram", dir / "out/sram.sra", dir / "back.srm"});
        ASSERT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(read_file(dir / "back.srm"), srm);

        run = save({"split", "--all", dir / "game.srm", dir / "all"});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const auto& part : save_parts)
            EXPECT_TRUE(file_exists(dir / "all" + "/" + part.file)) << part.file;
    }
}

TEST(SplitMerge, MergeRefusesAFileOfTheWrongSize) {
    scratch_dir dir;
    // SRAM of 256 Kbit is 256 * 1024 / 8 = 32768 bytes, so 1000 cannot fit.
    write_file(dir / "s", bytes(1000, 0));
    program_result run = save({"merge", "--layout", "retroarch", "--sram", dir / "s", dir / "o"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cd64-save: " + dir / "s" +
                           " is 1000 bytes, and --sram takes a SRAM 256 Kbit in cart order "
                           "(32768 bytes)\n");
    // A refused merge must leave no output file behind.
    EXPECT_FALSE(file_exists(dir / "o"));
}

// The device's folder, made by cd64-sim init.
std::string make_device(const scratch_dir& dir) {
    std::string device = dir / "cd64";
    program_result made = run_program(cd64_sim_path(), {"init", device});
    // An ASSERT works only in a function that returns void. Here a failed init is recorded and the
    // test goes on with the path.
    EXPECT_EQ(made.status, 0) << made.err;
    return device;
}

// CD64_IO points cd64 at the simulated device in that folder. The tests can then set and inspect
// the device's memory as plain files, such as mempak1.bin and sram.bin.
program_result cd64(const std::string& device, const std::vector<std::string>& args) {
    return run_program(cd64_path(), args, {{"CD64_IO", "sim:" + device}});
}

TEST(DeviceWorkflow, APakSavedFromTheDeviceGetsANoteAndGoesBack) {
    scratch_dir dir;
    std::string device = make_device(dir);
    bytes pak = fixture_pak({two_notes()[0]});
    // Stands in for a pak plugged into the device: its contents are put straight into the file
    // behind it.
    write_file(device + "/mempak1.bin", pak);

    program_result saved = cd64(device, {"-savemem1", dir / "pak.mpk"});
    ASSERT_EQ(saved.status, 0) << saved.out;
    EXPECT_EQ(read_file(dir / "pak.mpk"), pak);
    program_result listed = save({"pak", "list", dir / "pak.mpk"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"SUPER MARIO 64\", 3 pages from page 5\n"), std::string::npos)
        << listed.out;

    pak_note_contents note;
    bytes entry = fixture_entry(two_notes()[1]);
    std::copy(entry.begin(), entry.end(), note.entry.begin());
    note.data = fixture_note_data(two_notes()[1]);
    // The note file is made from the fixture with the library, so this test does not depend on pak
    // extract.
    write_file(dir / "zelda.note", write_pak_note(note));
    program_result inserted = save({"pak", "insert", dir / "pak.mpk", dir / "zelda.note"});
    ASSERT_EQ(inserted.status, 0) << inserted.err;

    program_result loaded = cd64(device, {"-loadmem1", dir / "pak.mpk"});
    ASSERT_EQ(loaded.status, 0) << loaded.out;
    // The insert changed pak.mpk after it was saved, so the two can match only if -loadmem1 wrote
    // the new contents to the device.
    bytes on_device = read_file(device + "/mempak1.bin");
    EXPECT_EQ(on_device, read_file(dir / "pak.mpk"));
    pak_report report = check_pak(on_device);
    EXPECT_TRUE(report.sound()) << ::testing::PrintToString(report.flaws);
    ASSERT_EQ(report.notes.size(), 2u);
    EXPECT_EQ(pak_note_data(on_device, report.notes[1]), note.data);
}

TEST(DeviceWorkflow, AnSramSavedConvertedToMupenAndBackIsRestoredUnchanged) {
    scratch_dir dir;
    std::string device = make_device(dir);
    bytes sram = fixture_save(n64_save_kind::sram_256k);
    write_file(device + "/sram.bin", sram);

    program_result saved = cd64(device, {"-savesram", dir / "game.sra"});
    ASSERT_EQ(saved.status, 0) << saved.out;
    program_result there = save(
        {"convert", "--from", "cart", "--to", "mupen64plus", dir / "game.sra", dir / "mupen.sra"});
    ASSERT_EQ(there.status, 0) << there.err;
    // Checked halfway, because a mistake made alike in both directions would cancel out and the
    // round trip would still pass.
    EXPECT_EQ(read_file(dir / "mupen.sra"), reversed_words(sram));
    program_result back = save(
        {"convert", "--from", "mupen64plus", "--to", "cart", dir / "mupen.sra", dir / "back.sra"});
    ASSERT_EQ(back.status, 0) << back.err;
    // The device's SRAM is cleared first; otherwise the last comparison would pass even if
    // -loadsram wrote nothing.
    write_file(device + "/sram.bin", bytes(sram.size(), 0));
    program_result restored = cd64(device, {"-loadsram", dir / "back.sra"});
    ASSERT_EQ(restored.status, 0) << restored.out;
    EXPECT_EQ(read_file(device + "/sram.bin"), sram);
}

} // namespace
