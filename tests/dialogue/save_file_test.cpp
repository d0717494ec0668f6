// SPDX-License-Identifier: GPL-3.0-or-later
// A save or dump never destroys the user's file: it lands only when the
// download has succeeded, and a failed one leaves what was there before, or
// nothing where there was nothing. Bytes that all came but failed their
// check are kept under a name of their own, and cd64 says where.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "program_session.h"
#include "save_checks.h"

namespace {

// Runs cd64 against a simulated device and compares its exit status, its printed text and the
// names left in the session folder, since a stray temporary would show up there. Failed downloads,
// whole replacements, write errors, missing names and refused opens each have their own tests,
// most of them driven by tables of cases. Device files, faults and targets are laid down first,
// then the program runs, then the folder is read. Where an open is refused, the wire must also be
// empty, which proves that the device was not contacted. A null fault in a failure case selects
// one computed from the build, because the byte count depends on the link.
struct failure_case {
    const char* name;
    const char* fault;
    std::string ending;    // the end of what cd64 prints before any notice of kept bytes
    bool keeps_unverified; // every byte came: they are kept, unverified
};

void PrintTo(const failure_case& c, std::ostream* os) {
    *os << c.name;
}

// The bytes before the tenth data byte of an EEPROM save: on the card the
// handshake 2, the header 3 and the length 4; on the parallel port the
// set-up and handshake 5, the header 3, the byte ahead 1 and the length 4.
std::string stop_after_ten_bytes(const cd64_build& build) {
    // On the card 2 + 3 + 4 = 9 bytes come before the data, and ten data bytes make 19; on the
    // parallel port 5 + 3 + 1 + 4 = 13, and ten more make 23.
    return "stop-after " + std::to_string(build.link == link_kind::card ? 19 : 23) + "\n";
}

// Each build is combined with each failure, and the test body then runs both with and without an
// old file.
class FailedSave : public ::testing::TestWithParam<std::tuple<cd64_build, failure_case>> {};

TEST_P(FailedSave, KeepsAnExistingFileAndCreatesNoNewOne) {
    const auto& [build, c] = GetParam();
    for (bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "the file existed" : "no file there");
        program_session sim(build);
        // The sum appears in the checksum case's message: the fault adds one, so cd64 expects 401
        // and finds 400, both in hexadecimal.
        write_file(sim.device_file("eeprom.bin"), bytes(64, 0x10)); // sums to 0x400
        sim.faults(c.fault ? c.fault : stop_after_ten_bytes(build));
        // The old save differs from the 64 bytes on the device in both length and contents, so a
        // partial overwrite or a truncation cannot pass unseen.
        bytes old_save = pattern_bytes(100, 4);
        std::string target = sim.file("game.sra");
        if (existed)
            write_file(target, old_save);

        program_result r = sim.run({"-saveeep", target});
        EXPECT_EQ(r.status, 1);
        // Built in the sorted order files_in returns: device, then game.sra, then
        // game.sra.unverified- with its suffix, as a shorter name sorts before a longer one that
        // begins with it.
        std::vector<std::string> names{"device"};
        if (existed)
            names.push_back("game.sra");
        std::string ending = c.ending;
        // The notice about kept bytes comes last in the output, so it is added to the ending. The
        // name of the copy is found in the folder because its suffix is not known beforehand.
        if (c.keeps_unverified) {
            std::string kept = unverified_copy_of(target);
            ending += kept_unverified(target, kept);
            EXPECT_EQ(read_file(kept), bytes(64, 0x10));
            // The mode holds the file type as well as the permissions, hence S_IFREG in the
            // expected value.
            EXPECT_EQ(identity_of(kept).mode, S_IFREG | 0600) << "the copy is private";
            names.push_back(std::filesystem::path(kept).filename().string());
        }
        // Stops here when the output is too short: the unsigned subtraction below would wrap and
        // substr would throw.
        ASSERT_GE(r.out.size(), ending.size());
        EXPECT_EQ(r.out.substr(r.out.size() - ending.size()), ending);
        if (existed) {
            EXPECT_EQ(read_file(target), old_save);
        } else {
            EXPECT_FALSE(file_exists(target));
        }
        // An exact list, so a temporary left behind fails the test as surely as a missing file
        // does.
        EXPECT_EQ(files_in(sim.file("")), names);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryBuild, FailedSave,
    ::testing::Combine(
        ::testing::ValuesIn(all_builds()),
        ::testing::Values(failure_case{.name = "refusal",
                                       .fault = "refuse\n",
                                       .ending = "There was an error!\n" + refused_advice,
                                       .keeps_unverified = false},
                          failure_case{.name = "checksum",
                                       .fault = "download-checksum-add 1\n",
                                       .ending = "Checksum error! Expected 401, was 400\n",
                                       .keeps_unverified = true},
                          // null: the device stops after the tenth data byte
                          failure_case{.name = "time_out",
                                       .fault = nullptr,
                                       .ending = "Error! Timed out!\n" + silent_advice,
                                       .keeps_unverified = false})),
    [](const auto& info) {
        // GoogleTest wants unique names of letters, digits and underscores; the build's name and
        // the failure's are joined, as in a name ending in _time_out.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class SaveEveryBuild : public ::testing::TestWithParam<cd64_build> {};

TEST_P(SaveEveryBuild, ASuccessfulOneReplacesTheOldFileWhole) {
    program_session sim(GetParam());
    bytes sram = pattern_bytes(32768, 5);
    write_file(sim.device_file("sram.bin"), sram);
    // The old file is 7232 bytes longer than the 32768 that replace it, so an overwrite that did
    // not shorten it would leave a tail and fail the comparison.
    write_file(sim.file("game.sra"), pattern_bytes(40000, 6));
    program_result r = sim.run({"-savesram", sim.file("game.sra")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(sim.file("game.sra")), sram);
    EXPECT_TRUE(
        r.out.ends_with("Done!\n" + previous_kept(sim.file("game.sra"), sim.file("game.sra~"))))
        << r.out;
    // The backup must hold the old bytes in full, under the target's name with a tilde added.
    EXPECT_EQ(read_file(sim.file("game.sra~")), pattern_bytes(40000, 6));
    EXPECT_EQ(files_in(sim.file("")),
              (std::vector<std::string>{"device", "game.sra", "game.sra~"}));
}

TEST_P(SaveEveryBuild, AWriteFailureIsReportedAndNeverCalledDone) {
    program_session sim(GetParam());
    write_text(sim.device_file("faults"), ""); // a transcript would itself pass the limit
    write_file(sim.device_file("sram.bin"), pattern_bytes(32768, 5));
    bytes old_save = pattern_bytes(100, 4);
    write_file(sim.file("game.sra"), old_save);
    run_limits limits;
    // Above the old save's 100 bytes and below the SRAM's 32768, so the limit is met partway
    // through writing the new data.
    limits.file_size_limit = 20000;
    program_result r = sim.run({"-savesram", sim.file("game.sra")}, limits);
    EXPECT_EQ(r.status, 1);
    // The whole output is compared, which also rules out a "Done!" anywhere in it.
    EXPECT_EQ(r.out, GetParam().banner + waiting +
                         "Receiving file from CD64 ...\n\nCould not write " + sim.file("game.sra") +
                         "!\nFile too large\n");
    EXPECT_EQ(read_file(sim.file("game.sra")), old_save);
    // No game.sra~ either: a save that failed has replaced nothing, so there are no old contents
    // to set aside.
    EXPECT_EQ(files_in(sim.file("")), (std::vector<std::string>{"device", "game.sra"}));
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, SaveEveryBuild, ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

struct missing_name_case {
    const char* name;
    const char* command; // as typed
};

void PrintTo(const missing_name_case& c, std::ostream* os) {
    *os << c.name;
}

class MissingFileName : public ::testing::TestWithParam<missing_name_case> {};

// The switch is named as typed: -loadflash and -loadsram are one command.
TEST_P(MissingFileName, IsReportedAsNullWithTheSwitchThatNeedsOne) {
    program_session sim;
    // The command is the last argument, so no file name follows it.
    program_result r = sim.run({"-s", GetParam().command});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nCould not open (null)!\n" + GetParam().command +
                         " needs the name of a file after the switches\n");
    // Nothing may have gone over the wire: the missing name is found before the device is
    // involved.
    EXPECT_TRUE(sim.wire().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MissingFileName,
    ::testing::Values(missing_name_case{.name = "saveeep", .command = "-saveeep"},
                      missing_name_case{.name = "dumpcart", .command = "-dumpcart"},
                      missing_name_case{.name = "loadmem2", .command = "-loadmem2"},
                      missing_name_case{.name = "loadflash", .command = "-loadflash"},
                      missing_name_case{.name = "loadrom", .command = "-loadrom"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnwritableTarget, CannotBeOpened) {
    program_session sim;
    // The folder exists and is empty, so the refusal can only come from what the target is.
    std::filesystem::create_directory(sim.file("a-folder"));
    program_result r = sim.run({"-savesram", sim.file("a-folder")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nCould not open " + sim.file("a-folder") + "!\nIt is a folder\n");
    EXPECT_TRUE(sim.wire().empty());
}

// One refused open. The make function prepares the files the case needs and returns the path; it
// takes the session because paths are known only once that exists. The lambdas in the table
// capture nothing, which lets them convert to this plain function pointer.
struct reason_case {
    const char* name;
    const char* command;
    bool as_nobody;                                  // run by user 65534 (needs root)
    std::string (*make)(const program_session& sim); // the name to give cd64
    const char* reason;                              // the line after the message
};

void PrintTo(const reason_case& c, std::ostream* os) {
    *os << c.name;
}

class UnopenableFile : public ::testing::TestWithParam<reason_case> {};

// Each refusal of an open keeps its message and says why on the next line.
TEST_P(UnopenableFile, SaysWhyOnTheNextLine) {
    const reason_case& c = GetParam();
    if (c.as_nobody && getuid() != 0)
        GTEST_SKIP() << "needs root to run cd64 as another user";
    program_session sim;
    // Runs as root in the cases for another user, before the session is opened to that user.
    // let_nobody_run leaves the modes of files made directly in the scratch folder alone, so the
    // restrictions set here still hold.
    std::string name = c.make(sim);
    if (c.as_nobody)
        let_nobody_run(sim);
    // Taken after the case has made its files, so any difference later is the program's doing.
    std::vector<std::string> before = files_in(sim.file(""));
    run_limits limits;
    limits.as_nobody = c.as_nobody;
    program_result r = sim.run({c.command, name}, limits);
    // Status 126 is taken to mean that the switch of user was not possible. It is looked at before
    // the checks below, which would otherwise report it as a failure of cd64.
    if (r.status == 126)
        GTEST_SKIP() << "cannot drop to an unprivileged user here";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nCould not open " + name + "!\n" + c.reason + "\n");
    EXPECT_TRUE(sim.wire().empty());
    EXPECT_EQ(files_in(sim.file("")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UnopenableFile,
    ::testing::Values(
        reason_case{.name = "save_into_a_folder_the_user_cannot_write",
                    .command = "-savesram",
                    .as_nobody = true,
                    .make = [](const program_session& sim) { return sim.file("game.sra"); },
                    .reason = "Permission denied"},
        reason_case{.name = "save_over_a_file_the_user_cannot_write",
                    .command = "-saveeep",
                    .as_nobody = true,
                    .make =
                        [](const program_session& sim) {
                            write_file(sim.file("game.eep"), pattern_bytes(10));
                            // Others may read the file but not write it. The mode is set
                            // explicitly so that the umask has no say in it.
                            chmod(sim.file("game.eep").c_str(), 0644);
                            return sim.file("game.eep");
                        },
                    .reason = "Permission denied"},
        reason_case{.name = "restore_a_file_the_user_cannot_read",
                    .command = "-loadsram",
                    .as_nobody = true,
                    .make =
                        [](const program_session& sim) {
                            write_file(sim.file("game.sra"), pattern_bytes(10));
                            // Only the owner may read, so user 65534 is refused even though it can
                            // search the folder.
                            chmod(sim.file("game.sra").c_str(), 0600);
                            return sim.file("game.sra");
                        },
                    .reason = "Permission denied"},
        reason_case{.name = "save_below_a_file",
                    .command = "-dumpcart",
                    .as_nobody = false,
                    .make =
                        [](const program_session& sim) {
                            // A plain file used as a folder in the returned path: the lookup fails
                            // with ENOTDIR, whose text is the expected reason.
                            write_file(sim.file("a-file"), {});
                            return sim.file("a-file/cart.bin");
                        },
                    .reason = "Not a directory"},
        reason_case{.name = "restore_from_a_missing_folder",
                    .command = "-loadeep",
                    .as_nobody = false,
                    .make = [](const program_session& sim) { return sim.file("none/game.eep"); },
                    .reason = "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
