// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-sim init and show, run as a user would.

#include "n64/boot_code.h"
#include "sim/fault_script.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Runs the cd64-sim program as a separate process and judges it by exit status, standard output,
// standard error and the files it leaves in a scratch folder. Most tests make a device with init,
// change its files by hand and then run init or show again; the rest give bad command lines or
// folders that hold no device. Success is status 0, failure is status 1 with a message that starts
// with "cd64-sim: ". Where a refusal is expected, the tests also check that the folder was left as
// it was.
TEST(Cd64SimInit, MakesADeviceWithASampleCartridgeAndBlankSaves) {
    scratch_dir dir;
    std::string device = dir / "cd64";
    program_result made = run_program(cd64_sim_path(), {"init", device});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("made a CD64 in " + device), std::string::npos);

    bytes cartridge = read_file(device + "/cartridge.bin");
    // The size when neither --cart-bytes nor --cart is given: 1 << 20 is 1048576 bytes.
    ASSERT_EQ(cartridge.size(), 1u << 20);
    // The marker at the start of an N64 ROM in big-endian byte order; a byte-swapped image would
    // begin differently.
    EXPECT_EQ(bytes(cartridge.begin(), cartridge.begin() + 4), (bytes{0x80, 0x37, 0x12, 0x40}));
    // The title field is 20 bytes, 0x20 up to 0x34, so the 16 characters are padded with four
    // spaces.
    EXPECT_EQ(std::string(cartridge.begin() + 0x20, cartridge.begin() + 0x34),
              "CD64 SAMPLE CART    ");
    EXPECT_EQ(std::string(cartridge.begin() + 0x3B, cartridge.begin() + 0x3F), "NSCE");
    // Its boot code is no chip's, and its header words are the check a 6102
    // makes of its own bytes, as a reader trying every chip finds.
    EXPECT_EQ(n64_identify_cic(cartridge), std::nullopt);
    // The two lookups differ on purpose: identifying looks at the boot code itself, matching at
    // whether the header's check words fit a chip, so one may fail while the other succeeds.
    EXPECT_EQ(n64_find_matching_cic(cartridge), cic_chip::cic_6102);
    // Filler, not a run of one value: a dump that loses or repeats bytes shows.
    EXPECT_NE(bytes(cartridge.begin() + 0x1000, cartridge.begin() + 0x1010),
              bytes(cartridge.begin() + 0x1010, cartridge.begin() + 0x1020));

    // The sizes are part of the check: comparing with a zero-filled buffer of the given size fails
    // on a short or long file as well as on a byte that is not zero.
    const std::pair<const char*, size_t> saves[] = {{"mempak1.bin", 32768}, {"mempak2.bin", 32768},
                                                    {"mempak3.bin", 32768}, {"mempak4.bin", 32768},
                                                    {"eeprom.bin", 2048},   {"sram.bin", 32768},
                                                    {"flash.bin", 131072}};
    for (const auto& [name, size] : saves)
        EXPECT_EQ(read_file(device + "/" + name), bytes(size, 0)) << name;
    EXPECT_EQ(read_text(device + "/device.log"), "");
    // Neither file may exist in a new device: an absent rom.bin is how the device knows that no
    // ROM was loaded.
    EXPECT_FALSE(file_exists(device + "/rom.bin"));
    EXPECT_FALSE(file_exists(device + "/bootemu.bin"));
    fault_script script;
    std::string error;
    // The faults file is judged through the parser, not by its text: it has to parse and yield no
    // directive, so a new device behaves without faults.
    EXPECT_TRUE(parse_fault_script(read_text(device + "/faults"), script, error)) << error;
    EXPECT_TRUE(script.directives.empty());
}

// The second init runs over a folder that already holds a device and needs no --force, because
// cartridge.bin is there and rom.bin and sram.bin are names the device uses itself.
TEST(Cd64SimInit, ResetsAUsedDeviceAndSizesTheCartridge) {
    scratch_dir dir;
    ASSERT_EQ(run_program(cd64_sim_path(), {"init", dir.path()}).status, 0);
    write_file(dir / "rom.bin", pattern_bytes(64));
    write_file(dir / "sram.bin", pattern_bytes(32768));
    program_result made =
        run_program(cd64_sim_path(), {"init", dir.path(), "--cart-bytes", "8192"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(read_file(dir / "cartridge.bin").size(), 8192u);
    // The pattern written above has to be gone: init blanks the saves again instead of keeping
    // what it finds.
    EXPECT_EQ(read_file(dir / "sram.bin"), bytes(32768, 0));
    // A ROM loaded earlier is removed, not blanked, since the file's presence alone would count as
    // a loaded ROM.
    EXPECT_FALSE(file_exists(dir / "rom.bin"));
}

// Each size fails in its own way: "abc" is no number, 12 is far below the accepted 4096, 8190 lies
// between the accepted 4096 and 8192 but is no multiple of four, and 67108868 is four bytes more
// than 64 MiB (67108864).
TEST(Cd64SimInit, RefusesACartridgeSizeItCannotMake) {
    for (const char* size : {"abc", "12", "8190", "67108868"}) {
        scratch_dir dir;
        program_result made =
            run_program(cd64_sim_path(), {"init", dir.path(), "--cart-bytes", size});
        EXPECT_EQ(made.status, 1) << size;
        EXPECT_NE(made.err.find("cd64-sim: "), std::string::npos) << size;
        // The size has to be judged before anything is written, so a refused init leaves no
        // cartridge behind.
        EXPECT_FALSE(file_exists(dir / "cartridge.bin")) << size;
    }
}

TEST(Cd64SimShow, TellsWhatTheDeviceHolds) {
    scratch_dir dir;
    ASSERT_EQ(run_program(cd64_sim_path(), {"init", dir.path(), "--cart-bytes", "4096"}).status, 0);
    program_result fresh = run_program(cd64_sim_path(), {"show", dir.path()});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_NE(fresh.out.find("cartridge:  4096 bytes"), std::string::npos) << fresh.out;
    EXPECT_NE(fresh.out.find("\"CD64 SAMPLE CART\""), std::string::npos) << fresh.out;
    EXPECT_NE(fresh.out.find("ROM:        none"), std::string::npos) << fresh.out;
    // A blank memory still gets its figures: 2048 zero bytes add up to 0x000, while their CRC-32
    // is not zero.
    EXPECT_NE(fresh.out.find("EEPROM:     2048 bytes, blank, sum 0x000, CRC-32 0xF1E8BA9E"),
              std::string::npos)
        << fresh.out;
    EXPECT_NE(fresh.out.find("faults:     none\n"), std::string::npos) << fresh.out;

    write_file(dir / "rom.bin", bytes{1, 2, 3, 4});
    // The middle line is a comment, so show should list two directives and leave "# off" out.
    write_text(dir / "faults", "busy 3\n# off\nrefuse\n");
    std::string log;
    // Seven lines are two more than show prints, which makes the cut visible.
    for (int i = 1; i <= 7; ++i)
        log += "line " + std::to_string(i) + "\n";
    write_text(dir / "device.log", log);
    program_result used = run_program(cd64_sim_path(), {"show", dir.path()});
    ASSERT_EQ(used.status, 0) << used.err;
    // The sum is 1 + 2 + 3 + 4 = 10, shown as 0x00A. Four bytes are too few for a header, and show
    // says so instead of printing a title.
    EXPECT_NE(used.out.find("ROM:        4 bytes, sum 0x00A, CRC-32 0xB63CFBCD, no N64 header"),
              std::string::npos)
        << used.out;
    // Later directives are indented to the column of the first, so the spaces in the expected text
    // matter.
    EXPECT_NE(used.out.find("faults:     busy 3\n            refuse\n"), std::string::npos)
        << used.out;
    EXPECT_NE(used.out.find("last 5 of 7 lines):\n  line 3\n"), std::string::npos) << used.out;
    EXPECT_NE(used.out.find("  line 7\n"), std::string::npos) << used.out;
}

// The faults file is parsed as the device would parse it. A directive given twice is an error that
// names both lines, so show fails instead of choosing one of the two values.
TEST(Cd64SimShow, FailsOnAFaultsFileTheDeviceWouldNotOpen) {
    scratch_dir dir;
    ASSERT_EQ(run_program(cd64_sim_path(), {"init", dir.path(), "--cart-bytes", "4096"}).status, 0);
    write_text(dir / "faults", "busy 1\nbusy 2\n");
    program_result shown = run_program(cd64_sim_path(), {"show", dir.path()});
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shown.err.find("line 2: busy is already given on line 1"), std::string::npos)
        << shown.err;
}

// The expected text leaves out the "cd64-sim: " prefix and the line break, which the test adds
// itself.
struct bad_usage_case {
    const char* name;
    std::vector<std::string> args;
    const char* wrong; // the line before the usage
};

// Names the case in failure output; the struct holds a vector and pointers, whose raw bytes would
// tell a reader nothing.
void PrintTo(const bad_usage_case& c, std::ostream* os) {
    *os << c.name;
}

class Cd64SimBadUsage : public ::testing::TestWithParam<bad_usage_case> {};

// What is wrong comes first, then the usage.
TEST_P(Cd64SimBadUsage, SaysWhatIsWrongBeforeTheUsage) {
    program_result run = run_program(cd64_sim_path(), GetParam().args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The usage is taken from a run of --help instead of being copied here, so a change of the
    // usage text needs no change in this table. The comparison is exact: nothing may stand before
    // the message, or between it and the usage.
    EXPECT_EQ(run.err, std::string("cd64-sim: ") + GetParam().wrong + "\n" +
                           run_program(cd64_sim_path(), {"--help"}).out);
}

// The folders, sockets and x.z64 named in these rows are not made by the test. The complaint
// therefore has to come from the command line alone, before a path is opened; a check of the files
// done first would give another message.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Cd64SimBadUsage,
    ::testing::Values(
        bad_usage_case{
            .name = "nothing", .args = {}, .wrong = "a command is needed: init, serve or show"},
        bad_usage_case{
            .name = "unknown_command",
            .args = {"bogus"},
            .wrong = "there is no command 'bogus'; the commands are init, serve and show"},
        bad_usage_case{.name = "init_without_folder",
                       .args = {"init"},
                       .wrong = "init needs the folder to make the device in (DIR)"},
        bad_usage_case{.name = "init_option_first",
                       .args = {"init", "--force"},
                       .wrong = "init takes the folder DIR first, before '--force'"},
        bad_usage_case{
            .name = "init_extra_word", .args = {"init", "a", "b"}, .wrong = "init takes no 'b'"},
        bad_usage_case{.name = "init_option_without_value",
                       .args = {"init", "a", "--cart-bytes"},
                       .wrong = "--cart-bytes needs a value after it"},
        bad_usage_case{.name = "init_two_cartridges",
                       .args = {"init", "a", "--cart-bytes", "4096", "--cart", "x.z64"},
                       .wrong = "one cartridge at most: --cart-bytes or --cart, once"},
        bad_usage_case{.name = "serve_without_path",
                       .args = {"serve", "dir"},
                       .wrong = "serve needs the device's folder DIR and the socket's PATH"},
        bad_usage_case{.name = "serve_unknown_option",
                       .args = {"serve", "d", "p", "-x"},
                       .wrong = "serve takes no '-x'"},
        bad_usage_case{.name = "serve_mode_without_value",
                       .args = {"serve", "d", "p", "--mode"},
                       .wrong = "--mode needs a value after it"},
        bad_usage_case{.name = "show_without_folder",
                       .args = {"show"},
                       .wrong = "show needs the device's folder DIR"},
        bad_usage_case{
            .name = "show_extra_word", .args = {"show", "a", "b"}, .wrong = "show takes no 'b'"},
        bad_usage_case{.name = "help_not_alone",
                       .args = {"--help", "init"},
                       .wrong = "--help stands alone on the command line"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cd64SimShow, FailsOnAMissingFolder) {
    scratch_dir dir;
    program_result shown = run_program(cd64_sim_path(), {"show", dir / "none"});
    EXPECT_EQ(shown.status, 1);
    // The slash binds tighter than the plus, so the path is joined before the message is put
    // together around it.
    EXPECT_EQ(shown.err, "cd64-sim: " + dir / "none" + " is not a device folder\n");
}

} // namespace

// The same usage goes to two places: to standard output with status 0 when asked for, and to
// standard error after the complaint when the command line is wrong.
TEST(Cd64SimUsage, GoesToStandardOutputWithSuccessWhenAskedFor) {
    program_result asked = run_program(cd64_sim_path(), {"--help"});
    program_result bad = run_program(cd64_sim_path(), {});
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.err, "");
    EXPECT_EQ(bad.err, "cd64-sim: a command is needed: init, serve or show\n" + asked.out);
    EXPECT_EQ(asked.out.rfind("usage: cd64-sim init DIR", 0), 0u) << asked.out;
}

// CD64_VERSION has to be a string literal, as it is joined with its neighbours when compiled. The
// comparison is exact, so a second line or a missing line break fails.
TEST(Cd64SimVersion, IsNameVersionAndLinksOnOneLine) {
    program_result version = run_program(cd64_sim_path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out,
              "cd64-sim " CD64_VERSION " (simulated CD64, Comms Link card and parallel port)\n");
}

TEST(Cd64SimUsage, AnAnswerStandardOutputDoesNotTakeIsAFailure) {
    run_limits closed_output;
    // Descriptor 1 is standard output. With it closed, the write fails with the system's "Bad file
    // descriptor", and the program has to notice this instead of ending with 0 after printing
    // nothing.
    closed_output.closed_fds = {1};
    for (const char* argument : {"--help", "--version"}) {
        program_result run = run_program(cd64_sim_path(), {argument}, {}, closed_output);
        EXPECT_EQ(run.status, 1) << argument;
        EXPECT_EQ(run.err, "cd64-sim: cannot write to standard output: Bad file descriptor\n")
            << argument;
    }
}

// The two options are matched exactly, with case and both dashes, and only when they stand alone.
// Even --help followed by --version is refused, so neither option wins over the other.
TEST(Cd64SimUsage, HelpAndVersionCountOnlyAsTheWholeCommandLine) {
    const std::vector<std::vector<std::string>> bad = {{"--help", "init"},
                                                       {"--version", "x"},
                                                       {"--help", "--version"},
                                                       {"-help"},
                                                       {"--HELP"},
                                                       {"--Version"},
                                                       {"-h"},
                                                       {"help"},
                                                       {"version"}};
    for (const auto& args : bad) {
        // Built only for the failure messages, which would otherwise not tell which of the command
        // lines went wrong.
        std::string command_line;
        for (const auto& a : args)
            command_line += " " + a;
        program_result run = run_program(cd64_sim_path(), args);
        EXPECT_EQ(run.status, 1) << command_line;
        EXPECT_EQ(run.out, "") << command_line;
        EXPECT_EQ(run.err.rfind("cd64-sim: ", 0), 0u) << command_line;
        EXPECT_NE(run.err.find("\nusage: cd64-sim init DIR"), std::string::npos) << command_line;
    }
}

namespace {

// A folder of the user's own files is never made into a device unasked:
// its sram.bin would be blanked.
TEST(Cd64SimInit, RefusesAFolderHoldingOtherFilesUnlessForced) {
    scratch_dir dir;
    // The file has a name the device uses, but without cartridge.bin beside it the folder does not
    // count as a device, so the save must survive.
    write_text(dir / "sram.bin", "the user's own save");
    program_result refused = run_program(cd64_sim_path(), {"init", dir.path()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "cd64-sim: " + dir.path() +
                               " holds files and is no simulated CD64 (no cartridge.bin): its "
                               "files would be replaced; --force makes the device there all the "
                               "same\n");
    EXPECT_EQ(read_text(dir / "sram.bin"), "the user's own save");
    EXPECT_FALSE(file_exists(dir / "cartridge.bin"));

    // Now cartridge.bin is there and the first reason falls away, but notes.txt is no file of a
    // device. The refusal has to name it, so the user sees what stands in the way.
    write_text(dir / "cartridge.bin", "x");
    write_text(dir / "notes.txt", "mine");
    refused = run_program(cd64_sim_path(), {"init", dir.path()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("(it holds notes.txt)"), std::string::npos) << refused.err;

    // Forcing replaces the device's own files and leaves foreign ones alone: sram.bin is blanked
    // while notes.txt keeps its text.
    program_result forced = run_program(cd64_sim_path(), {"init", dir.path(), "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_file(dir / "sram.bin"), bytes(32768, 0));
    EXPECT_EQ(read_text(dir / "notes.txt"), "mine");
    // A device is made again over itself, as before.
    EXPECT_EQ(run_program(cd64_sim_path(), {"init", dir.path()}).status, 1); // notes.txt
    // With the foreign file gone the folder holds a plain device, and init works without --force.
    // The run just before shows that an earlier forced init does not lift the refusal for later
    // ones.
    std::filesystem::remove(dir / "notes.txt");
    EXPECT_EQ(run_program(cd64_sim_path(), {"init", dir.path()}).status, 0);
}

// A word that starts with a dash in the folder's place must not be taken as a folder name. The
// checks on "--help" and "--force" look in the test's working directory, where a relative path
// would have been made.
TEST(Cd64SimInit, HelpIsHelpNotAFolder) {
    scratch_dir dir;
    program_result help = run_program(cd64_sim_path(), {"init", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, run_program(cd64_sim_path(), {"--help"}).out);
    EXPECT_FALSE(file_exists("--help"));
    program_result option_first = run_program(cd64_sim_path(), {"init", "--force"});
    EXPECT_EQ(option_first.status, 1);
    EXPECT_FALSE(file_exists("--force"));
}

} // namespace

namespace {

// A folder of the user's own, whatever it holds, is no device: nothing is
// written into it, by cd64 in-process or by cd64-sim serve and show.
TEST(Cd64SimFolder, AFolderHoldingNoneOfTheDevicesFilesIsRefused) {
    // An empty folder and one with a user's file are refused with the same words; emptiness does
    // not make a folder a device.
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty" : "a user's file");
        scratch_dir dir;
        if (!empty)
            write_text(dir / "notes.txt", "mine");
        // One reason is expected from three ways in: cd64 opening the folder itself, show, and
        // serve. Each puts its own text around it.
        std::string why = dir.path() +
                          " is no simulated CD64: it holds none of the device's files "
                          "(cartridge.bin, device.log, faults, ...); make one with cd64-sim init " +
                          dir.path();
        // CD64_IO with the "sim:" prefix makes cd64 open the simulated device within its own
        // process. Its error is looked for on standard output, while cd64-sim writes to standard
        // error.
        program_result in_process =
            run_program(cd64_path(), {"-runcart"}, {{"CD64_IO", "sim:" + dir.path()}});
        EXPECT_EQ(in_process.status, 1);
        EXPECT_NE(in_process.out.find("\nCould not open the simulated CD64 in " + dir.path() +
                                      ": " + why + "\n"),
                  std::string::npos)
            << in_process.out;
        program_result shown = run_program(cd64_sim_path(), {"show", dir.path()});
        EXPECT_EQ(shown.status, 1);
        EXPECT_EQ(shown.out, "");
        EXPECT_EQ(shown.err, "cd64-sim: " + why + "\n");
        // The socket would lie inside the refused folder, so serve has to check the folder before
        // it makes the socket; otherwise the count below would be one too high.
        program_result served =
            run_program(cd64_sim_path(), {"serve", dir.path(), dir / "socket", "--once"});
        EXPECT_EQ(served.status, 1);
        EXPECT_EQ(served.err, "cd64-sim: " + why + "\n");
        // Counts the folder's entries after the three runs: 0 when it began empty, 1 when it held
        // notes.txt. A log or save created on the way would show here.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  empty ? 0 : 1);
    }
}

// A device stays one with its cartridge pulled out.
TEST(Cd64SimFolder, ADeviceWithoutItsCartridgeIsStillOne) {
    scratch_dir dir;
    ASSERT_EQ(run_program(cd64_sim_path(), {"init", dir.path(), "--cart-bytes", "4096"}).status, 0);
    // The other device files stay, and one of them is enough for the folder to count as a device.
    // An absent cartridge.bin then means an empty slot, which show reports with status 0.
    std::filesystem::remove(dir / "cartridge.bin");
    program_result shown = run_program(cd64_sim_path(), {"show", dir.path()});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("cartridge:  none (cartridge.bin absent)"), std::string::npos)
        << shown.out;
}

// Failures give the reason the system gave.
TEST(Cd64SimInit, ACartridgeFileItCannotReadGivesTheSystemsReason) {
    scratch_dir dir;
    program_result missing =
        run_program(cd64_sim_path(), {"init", dir / "dev", "--cart", dir / "none.z64"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "cd64-sim: cannot read " + dir / "none.z64" + ": No such file or directory\n");
    // A folder exists, so the system's "No such file" reason does not apply; the program has to
    // tell that it is no regular file and name it.
    program_result folder =
        run_program(cd64_sim_path(), {"init", dir / "dev", "--cart", dir.path()});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "cd64-sim: " + dir.path() + " is not a regular file\n");
}

} // namespace
