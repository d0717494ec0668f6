// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-backup as a user runs it: the real program, its transfers over the
// card and the parallel port against the simulated CD64, in-process (sim:)
// and behind a port server (socket:), with a catalogue the test writes.

#include "backup/library_store.h"
#include "backup_program.h"
#include "n64/save_kind.h"
#include "rom_image.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using json = nlohmann::json;

// One way to reach the simulated CD64, and the save that its cartridge holds. The fixture turns
// link, socket and save_type into the device, the catalogue and the options of each run; the test
// then writes bytes of data to the device's memory file and looks for reading in the output and
// kind in the listing.
struct link_case {
    const char* name;
    const char* link; // --link
    bool socket;      // through cd64-sim serve
    // The cartridge's save: over the socket the EEPROM, whose 2,048 bytes
    // keep the round trips few.
    const char* save_type; // the catalogue's
    const char* memory;    // the device's file
    size_t bytes;
    const char* reading; // the step line of a read
    const char* kind;    // the manifest's
};

void PrintTo(const link_case& row, std::ostream* out) {
    *out << row.name;
}

// SetUp builds a device with a catalogue that knows its ROM, and a port server when the row asks
// for one. The runs of a test share the library in dir/N64, so each finds what the earlier ones
// stored.
class BackupOverEachLink : public ::testing::TestWithParam<link_case> {
  protected:
    void SetUp() override {
        // Small enough for the socket's round trips; still a whole N64 image.
        size_t size = GetParam().socket ? 8192 : 1 << 20;
        rom = make_rom_image(size, 31);
        device = make_device(dir, rom);
        // The entry is filed under the MD5 of this very image, so the program learns the game's
        // name and save type from the catalogue and no run needs --save.
        write_text(
            dir / "catalog.ini",
            catalogue_entry_text(md5_hex(rom), {"GoodName=Backup Test (E) [!]",
                                                std::string("SaveType=") + GetParam().save_type}));
        if (GetParam().socket) {
            // The server runs beside the test and makes its socket at some later moment. Without
            // the wait the first backup could start before there is anything to connect to.
            server.emplace(cd64_sim_path(),
                           std::vector<std::string>{"serve", device, dir / "port.socket"});
            ASSERT_TRUE(wait_for_path(dir / "port.socket"));
            io = "socket:" + dir / "port.socket";
        } else {
            io = "sim:" + device;
        }
    }

    // Completes a command line with the options its subcommand takes: list and check get only the
    // library, since a link or a catalogue is not for them. args must hold at least the
    // subcommand, because args[0] is read.
    program_result backup(std::vector<std::string> args) {
        args.insert(args.end(), {"--library", dir / "N64"});
        if (args[0] == "save" || args[0] == "restore")
            args.insert(args.end(), {"--link", GetParam().link});
        if (args[0] == "save")
            args.insert(args.end(), {"--catalog", dir / "catalog.ini"});
        // The environment variable CD64_IO sends the real program to the simulator, so its command
        // line stays the one a user would type.
        return run_backup(dir, args, {{"CD64_IO", io}});
    }

    // The folder bears the GoodName of the catalogue entry that SetUp writes.
    std::string game() const { return dir / "N64/Backup Test (E) [!]"; }

    // Members are destroyed in reverse order, so the server declared last goes first, while the
    // folder with its socket and device still exists.
    scratch_dir dir;
    bytes rom;
    std::string device, io;
    std::optional<background_program> server;
};

// Takes one library through its whole life. The number of stored save versions goes from 1 after
// the first save to 1 when nothing changed, 2 after a change and 3 after a restore, and the later
// steps rest on the files of the earlier ones.
TEST_P(BackupOverEachLink, FirstUnchangedChangedRestoredAndChecked) {
    const link_case& row = GetParam();
    std::string memory = device + "/" + row.memory;
    bytes first = pattern_bytes(row.bytes, 41);
    write_file(memory, first);
    program_result made = backup({"save"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    // The catalogue knows the MD5 of the first dump, so no second dump is made to confirm it.
    EXPECT_NE(made.out.find("1/3 a known good dump, Backup Test (E) [!]: done after one dump\n"),
              std::string::npos)
        << made.out;
    EXPECT_NE(made.out.find(std::string("2/3 reading the ") + row.reading + ": second read\n"),
              std::string::npos)
        << made.out;
    EXPECT_EQ(read_file(game() + "/rom-" + md5_hex(rom) + ".z64"), rom);
    // The file's name holds the time of reading, which the test cannot foresee, so it is taken
    // from the folder.
    std::vector<std::string> saves = files_in(game() + "/saves");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(read_file(game() + "/saves/" + saves[0]), first);

    program_result again = backup({"save", "--json"});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    // Parsing throws on anything but a single JSON value, so this also shows that --json keeps the
    // step lines out of standard output.
    json summary = json::parse(again.out);
    EXPECT_EQ(summary["rom"]["stored"], false);
    EXPECT_EQ(summary["saves"][0]["stored"], false);
    // For an unchanged save the summary points to the version already stored, by its path inside
    // the game's folder.
    EXPECT_EQ(summary["saves"][0]["path"], "saves/" + saves[0]);
    EXPECT_TRUE(summary["saves"][0].contains("unchanged_since"));
    EXPECT_EQ(files_in(game() + "/saves").size(), 1u);

    write_file(memory, pattern_bytes(row.bytes, 42));
    // Version names go down to the second. Without the wait this save could bear the same name as
    // the first one.
    wait_for_next_second();
    program_result changed = backup({"save"});
    ASSERT_EQ(changed.status, 0) << changed.out << changed.err;
    ASSERT_EQ(files_in(game() + "/saves").size(), 2u);

    // The game played on: restore the first version by its time.
    write_file(memory, pattern_bytes(row.bytes, 43));
    wait_for_next_second();
    // The name up to its first dot is the time of reading, the form that --version takes.
    std::string first_time = saves[0].substr(0, saves[0].find('.'));
    // "Backup" is only the start of the folder's name, which is enough while one game fits it.
    program_result restored = backup({"restore", "Backup", "--version", first_time});
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(read_file(memory), first);
    // The contents written just before the restore were in no version yet. They are read and
    // stored before the cartridge is overwritten, which makes the third file.
    EXPECT_EQ(files_in(game() + "/saves").size(), 3u) << "what the cartridge had is kept";

    program_result listed = backup({"list", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    json games = json::parse(listed.out)["games"];
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0]["save"], row.kind);
    EXPECT_EQ(games[0]["versions"].size(), 3u);
    // The times are text in a fixed form from year down to second, so comparing them as strings
    // compares them as times.
    EXPECT_GT(games[0]["versions"][0]["read"].get<std::string>(),
              games[0]["versions"][2]["read"].get<std::string>())
        << "newest first";

    program_result checked = backup({"check"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    // Four files are one ROM and three save versions.
    EXPECT_EQ(checked.out, "4 files checked in " + dir / "N64" + ": all as listed\n");
}

// Card and parallel port are each run in-process and through the server. The sizes in the step
// lines follow from the chips: 256 Kbit is 256 × 1,024 / 8 = 32,768 bytes, and 16 Kbit is 2,048
// bytes. The wording of save_type is the catalogue's, that of kind the program's own.
INSTANTIATE_TEST_SUITE_P(Links, BackupOverEachLink,
                         ::testing::Values(link_case{.name = "card_sim",
                                                     .link = "card",
                                                     .socket = false,
                                                     .save_type = "SRAM",
                                                     .memory = "sram.bin",
                                                     .bytes = N64_SRAM_BYTES,
                                                     .reading = "SRAM 256 Kbit, 32,768 bytes",
                                                     .kind = "sram"},
                                           link_case{.name = "lpt_sim",
                                                     .link = "lpt",
                                                     .socket = false,
                                                     .save_type = "SRAM",
                                                     .memory = "sram.bin",
                                                     .bytes = N64_SRAM_BYTES,
                                                     .reading = "SRAM 256 Kbit, 32,768 bytes",
                                                     .kind = "sram"},
                                           link_case{.name = "card_socket",
                                                     .link = "card",
                                                     .socket = true,
                                                     .save_type = "Eeprom 16KB",
                                                     .memory = "eeprom.bin",
                                                     .bytes = N64_EEPROM_BYTES,
                                                     .reading = "EEPROM 16 Kbit, 2,048 bytes",
                                                     .kind = "eeprom16k"},
                                           link_case{.name = "lpt_socket",
                                                     .link = "lpt",
                                                     .socket = true,
                                                     .save_type = "Eeprom 16KB",
                                                     .memory = "eeprom.bin",
                                                     .bytes = N64_EEPROM_BYTES,
                                                     .reading = "EEPROM 16 Kbit, 2,048 bytes",
                                                     .kind = "eeprom16k"}),
                         [](const auto& row) { return std::string(row.param.name); });

// For single situations rather than whole cycles: an in-process device and no catalogue unless the
// test brings one. The ROM is therefore unknown, its folder is called TEST IMAGE (NTIE), and the
// tests name the save type themselves with --save.
class Backup : public ::testing::Test {
  protected:
    void SetUp() override {
        rom = make_rom_image(1 << 20, 32);
        device = make_device(dir, rom);
    }
    // The device's address is added to whatever environment the test passes, and the library is
    // always dir/N64. A test that needs the default library has to call run_backup itself.
    program_result backup(std::vector<std::string> args, environment env = {}) {
        args.insert(args.end(), {"--library", dir / "N64"});
        env.push_back({"CD64_IO", "sim:" + device});
        return run_backup(dir, args, env);
    }
    scratch_dir dir;
    bytes rom;
    std::string device;
};

// An empty catalogue can be read but knows no game. The first run still dumps the ROM and then
// ends with status 1, because guessing the save type could store a wrong save; the second run
// names the type and goes through.
TEST_F(Backup, AnUnknownSaveTypeNeedsSaveAndThenReadsIt) {
    write_text(dir / "empty.ini", "");
    program_result unknown = backup({"save", "--catalog", dir / "empty.ini"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.out.find("cd64-backup: the save type of this cartridge is not known (the "
                               "catalogue does not know its MD5): name it with --save "
                               "eeprom4k|eeprom16k|sram|sram768|flash|none and run save again; "
                               "no save was read\n"),
              std::string::npos)
        << unknown.out;
    // With no catalogue entry to vouch for the ROM, a second dump has to agree with the first.
    EXPECT_NE(unknown.out.find("1/3 the second dump agrees with the first, byte for byte\n"),
              std::string::npos)
        << unknown.out;
    program_result named = backup({"save", "--catalog", dir / "empty.ini", "--save", "eeprom4k"});
    EXPECT_EQ(named.status, 0) << named.out << named.err;
    std::string game = dir / "N64/TEST IMAGE (NTIE)";
    std::vector<std::string> saves = files_in(game + "/saves");
    ASSERT_EQ(saves.size(), 1u);
    // The CD64 reads its EEPROM whole: the version is what it sent.
    EXPECT_EQ(read_file(game + "/saves/" + saves[0]), read_file(device + "/eeprom.bin"));
    // The new device's EEPROM is blank. Such a save is stored and the run succeeds, but the user
    // is told, since a blank save may be a dead battery.
    EXPECT_NE(named.out.find("flagged: saves/" + saves[0] +
                             ": blank: the battery may be dead, or the game never saved\n"),
              std::string::npos)
        << named.out;
}

TEST_F(Backup, NoCartridgeEndsWithTheToolsWordsAndStoresNothing) {
    // This is the device's own copy of the ROM, so taking it away leaves the slot empty. The
    // cartridge.z64 that make_device wrote lies outside the device and does not matter.
    std::filesystem::remove(device + "/cartridge.bin");
    // The save type is named, so that the missing cartridge is the only reason left for the run to
    // fail.
    program_result run = backup({"save", "--save", "sram"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("cd64-backup: dumping the cartridge failed: "), std::string::npos)
        << run.out;
    // Holds whether the library was never made or was made and left without a game.
    EXPECT_TRUE(game_folders_in(dir / "N64").empty());
}

// The device is set to port 0x300. The first run gets that port from cd64.ini alone; then the file
// is changed to name 0x320 and another library, and the second run succeeds only if the command
// line overrules both.
TEST_F(Backup, APortFromCd64IniAndOneFromTheCommandLineThatWins) {
    write_text(device + "/faults", "port 0x300\n");
    std::filesystem::create_directories(dir / "config/cd64");
    write_text(dir / "config/cd64/cd64.ini", "port = 0x300\n");
    environment env = {{"XDG_CONFIG_HOME", dir / "config"}};
    program_result from_ini = backup({"save", "--save", "none"}, env);
    EXPECT_EQ(from_ini.status, 0) << from_ini.out << from_ini.err;
    // The newline is part of the last path component's text, so it ends the INI line and does not
    // become part of the folder's name.
    write_text(dir / "config/cd64/cd64.ini", "port = 0x320\nlibrary = " + dir / "elsewhere\n");
    program_result overruled = backup({"save", "--save", "none", "--port", "0x300"}, env);
    EXPECT_EQ(overruled.status, 0) << overruled.out << overruled.err;
    // The helper passes --library with every run, so the folder named in the file must not even be
    // created.
    EXPECT_FALSE(file_exists(dir / "elsewhere")) << "--library wins over the file's";
}

// The same pair of link and port is treated in two ways. In cd64.ini the port is a standing
// default for the card and is ignored when the link is lpt; on the command line it was asked for
// in this run and is refused.
TEST_F(Backup, TheLinkFromCd64IniReachesTheParallelPortAndItsCardPortIsLeftAside) {
    std::filesystem::create_directories(dir / "config/cd64");
    write_text(dir / "config/cd64/cd64.ini", "[cd64-backup]\nlink = lpt\nport = 0x320\n");
    program_result run =
        backup({"save", "--save", "sram", "--json"}, {{"XDG_CONFIG_HOME", dir / "config"}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The manifest records the link for each file, which shows what the run really used and not
    // just what it was told.
    game_manifest manifest;
    std::string why;
    ASSERT_TRUE(read_manifest(dir / "N64/TEST IMAGE (NTIE)", manifest, why)) << why;
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(manifest.files.empty());
    for (const auto& e : manifest.files)
        EXPECT_EQ(e.link, "lpt") << e.path;
    program_result refused = backup({"save", "--link", "lpt", "--port", "0x320"});
    EXPECT_EQ(refused.status, 1);
    // A refused command line is reported on standard error, whereas the failures of a run that has
    // begun appear in standard output with its steps.
    EXPECT_EQ(refused.err,
              "cd64-backup: --port is the card's address; the parallel port is always 0x378\n");
}

// The device's SRAM and log are copied before the restore and compared after it. An unchanged log
// shows that no session was opened, which unchanged memories alone could not show.
TEST_F(Backup, AFlashRestoreIsRefusedBeforeTheDeviceIsTouched) {
    // -loadflash loads the CD64's SRAM, which stands in for flash only for a
    // ROM the CD64 runs; the cartridge's flash chip is never written.
    write_file(device + "/flash.bin", pattern_bytes(N64_FLASH_BYTES, 51));
    // Saving flash is allowed and gives the restore a version to find, so the refusal is about the
    // kind of save and not about an empty folder.
    ASSERT_EQ(backup({"save", "--save", "flash"}).status, 0);
    // The chip now differs from the stored version, so a restore that did write it would be
    // noticed below.
    write_file(device + "/flash.bin", pattern_bytes(N64_FLASH_BYTES, 52));
    bytes sram = read_file(device + "/sram.bin");
    bytes log = read_file(device + "/device.log");
    // If the restore did store a version, it would now get a name of its own and the count at the
    // end would show it.
    wait_for_next_second();
    program_result run = backup({"restore", "TEST"});
    EXPECT_EQ(run.status, 1) << run.out;
    std::string game = dir / "N64/TEST IMAGE (NTIE)";
    EXPECT_EQ(run.out,
              "cd64-backup: TEST IMAGE (NTIE) keeps its save in flash, which cannot be restored "
              "to the cartridge: cd64 -loadflash writes the CD64's own SRAM, which stands in for "
              "flash only for a ROM the CD64 runs, never the cartridge's flash chip. Nothing was "
              "read or written; the versions in " +
                  game + "/saves stay for an emulator or a flash cart (cd64-save convert).\n");
    EXPECT_EQ(read_file(device + "/flash.bin"), pattern_bytes(N64_FLASH_BYTES, 52));
    EXPECT_EQ(read_file(device + "/sram.bin"), sram);
    EXPECT_EQ(read_file(device + "/device.log"), log) << "no session with the CD64";
    EXPECT_EQ(files_in(game + "/saves").size(), 1u);
}

// Damages a good library in three ways at once and expects one line for each, then the verdict and
// status 1, so check must go on after its first finding.
TEST_F(Backup, CheckFindsMissingChangedAndUnlistedFiles) {
    write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 61));
    ASSERT_EQ(backup({"save", "--save", "sram", "--paks", "2"}).status, 0);
    std::string game = dir / "N64/TEST IMAGE (NTIE)";
    std::vector<std::string> saves = files_in(game + "/saves");
    // One version is the SRAM and the other is pak 2. Which comes first does not matter, as the
    // messages use the names found here.
    ASSERT_EQ(saves.size(), 2u);
    std::filesystem::remove(game + "/saves/" + saves[0]);
    bytes rotten = read_file(game + "/saves/" + saves[1]);
    // Flips a single bit and keeps the size, so only the SHA-256 can tell the difference.
    rotten[100] ^= 4;
    write_file(game + "/saves/" + saves[1], rotten);
    write_text(game + "/notes.txt", "mine");
    program_result checked = backup({"check"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, "missing: TEST IMAGE (NTIE)/saves/" + saves[0] +
                               "\nchanged: TEST IMAGE (NTIE)/saves/" + saves[1] +
                               " (its SHA-256 or size is not the manifest.json's)\nnot listed: "
                               "TEST IMAGE (NTIE)/notes.txt\ncd64-backup: " +
                               dir / "N64" + " is not as its manifests say\n");
}

// Calls run_backup directly because the fixture's helper would add --library. With neither an
// option nor a cd64.ini the library is N64 under HOME, and its mode must be exactly 0700, read,
// write and search for the owner alone.
TEST_F(Backup, TheLibraryIsMadePrivateUnderHome) {
    program_result run =
        run_backup(dir, {"save", "--save", "none"}, {{"CD64_IO", "sim:" + device}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    auto mode = std::filesystem::status(dir / "home/N64").permissions();
    EXPECT_EQ(mode, std::filesystem::perms::owner_all);
}

// The device is told to stop at once, so the program would go on waiting. It runs in the
// background and is ended by a signal, and its output up to then is what counts; its exit status
// is not checked.
TEST_F(Backup, ADeviceThatNeverAnswersIsSaidWhileTheBackupWaits) {
    write_text(device + "/faults", "stop-after 0\n");
    background_program waiting(cd64_backup_path(),
                               {"save", "--library", dir / "N64", "--save", "none"},
                               backup_environment(dir, {{"CD64_IO", "sim:" + device}}));
    // The notice is due after 5 s, which leaves 3 s for a slow start. A shorter sleep could end
    // the program before it has said anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(8000));
    waiting.signal(SIGTERM);
    program_result run = waiting.wait();
    // The notice must come directly after the step it belongs to, so both are looked for as one
    // piece of text.
    EXPECT_NE(run.out.find("1/3 dumping the cartridge: first dump\nStill waiting for the CD64 to "
                           "answer the handshake after 5 s"),
              std::string::npos)
        << run.out;
}

// Progress is shown only on a terminal, and a program started by a test normally has none.
// script(1) gives it a pseudo-terminal and copies what appears there to its own output.
TEST_F(Backup, OnATerminalTheTransfersPercentageFollowsItsStep) {
    if (!std::filesystem::exists("/usr/bin/script"))
        GTEST_SKIP() << "script(1) from util-linux gives the run a terminal";
    // script hands the command to a shell, so the paths are put in single quotes to keep spaces in
    // them from splitting the words.
    std::string command =
        "'" + cd64_backup_path() + "' save --save none --library '" + dir / "N64" + "'";
    // With -e script returns the exit status of the command, without which the check of the status
    // would say nothing; -q leaves out script's own messages, and the typescript goes to
    // /dev/null.
    program_result run = run_program("/usr/bin/script", {"-qec", command, "/dev/null"},
                                     backup_environment(dir, {{"CD64_IO", "sim:" + device}}));
    ASSERT_EQ(run.status, 0) << run.out;
    // The terminal turns each newline into a carriage return and a newline.
    size_t step = run.out.find("1/3 dumping the cartridge: second dump\r\n");
    ASSERT_NE(step, std::string::npos) << run.out;
    // The search starts at the step, so a percentage of the first dump cannot satisfy it. The lone
    // carriage return is what lets the next figure overwrite this one.
    EXPECT_NE(run.out.find("  50%\r", step), std::string::npos) << run.out;
    // Into a pipe, only the steps.
    program_result piped = backup({"save", "--save", "none"});
    EXPECT_EQ(piped.out.find('%'), std::string::npos) << piped.out;
}

} // namespace

namespace {

// Saves pak 3, changes it on the device and restores it. The game was stored with --save none, so
// a plain restore has nothing to write and must ask for a pak instead of choosing one itself.
TEST_F(Backup, AControllerPakIsRestoredByItsNumberAndListed) {
    bytes pak = pattern_bytes(N64_CONTROLLER_PAK_BYTES, 81);
    write_file(device + "/mempak3.bin", pak);
    ASSERT_EQ(backup({"save", "--save", "none", "--paks", "3"}).status, 0);
    write_file(device + "/mempak3.bin", pattern_bytes(N64_CONTROLLER_PAK_BYTES, 82));
    wait_for_next_second();
    program_result without = backup({"restore", "TEST"});
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.out.find("keeps no save version (its save: none); name a controller pak "
                               "with --pak N"),
              std::string::npos)
        << without.out;
    program_result restored = backup({"restore", "TEST", "--pak", "3"});
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(read_file(device + "/mempak3.bin"), pak);
    program_result listed = backup({"list", "TEST"});
    ASSERT_EQ(listed.status, 0);
    std::vector<std::string> saves = files_in(dir / "N64/TEST IMAGE (NTIE)/saves");
    // The first file is the saved pak, the second the copy that the restore took of the changed
    // pak before writing over it.
    ASSERT_EQ(saves.size(), 2u);
    // Cuts the listing before its save line, which leaves the game and its ROM. The image has 1 <<
    // 20 = 1,048,576 bytes and is in no catalogue, so it rests on two agreeing dumps.
    EXPECT_EQ(listed.out.substr(0, listed.out.find("  save:")),
              "TEST IMAGE (NTIE)\n  ROM rom-" + md5_hex(rom) +
                  ".z64, 1,048,576 bytes, two agreeing dumps\n");
    // Named by the time they were read: the restore's copy of what the pak held is the newest.
    std::string newest = saves[1];
    // Skips the 13 characters of the save line, its newline included, so that versions begins with
    // the first version listed.
    std::string versions = listed.out.substr(listed.out.find("  save: none\n") + 13);
    // Rebuilds the listed time from the file's name, where dashes stand for the colons:
    // 2026-12-25T21-40-03Z becomes 2026-12-25T21:40:03Z. The cuts at 0, 11, 14 and 17 rely on the
    // fixed width of each part, and the last one takes the Z along with the seconds.
    EXPECT_EQ(versions.substr(0, versions.find('\n')),
              "  " + newest.substr(0, 10) + "T" + newest.substr(11, 2) + ":" +
                  newest.substr(14, 2) + ":" + newest.substr(17, 3) +
                  "  pak 3  32,768 bytes  saves/" + newest);
}

} // namespace
