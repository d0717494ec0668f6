// A save or dump never destroys the user's file: it lands only when the
// download has succeeded, and a failed one leaves what was there before.

#include <gtest/gtest.h>

#include <filesystem>

#include "program_session.h"
#include "save_checks.h"

namespace {

struct failure_case {
    const char* name;
    const char* fault;
    const char* ending;  // the end of what cd64 prints
    size_t bytes_if_new; // what a target that was not there is left holding
};

void PrintTo(const failure_case& c, std::ostream* os) {
    *os << c.name;
}

// The bytes before the tenth data byte of an EEPROM save: on the card the
// handshake 2, the header 3 and the length 4; on the parallel port the
// set-up and handshake 5, the header 3, the byte ahead 1 and the length 4.
std::string stop_after_ten_bytes(const cd64_build& build) {
    return "stop-after " + std::to_string(build.link == link_kind::card ? 19 : 23) + "\n";
}

class FailedSave : public ::testing::TestWithParam<std::tuple<cd64_build, failure_case>> {};

TEST_P(FailedSave, KeepsAnExistingFileAndLeavesANewOneWithWhatCame) {
    const auto& [build, c] = GetParam();
    for (bool existed : {true, false}) {
        program_session sim(build);
        write_file(sim.device_file("eeprom.bin"), bytes(64, 0x10)); // sums to 0x400
        sim.faults(c.fault ? c.fault : stop_after_ten_bytes(build));
        bytes old_save = pattern_bytes(100, 4);
        if (existed)
            write_file(sim.file("game.sra"), old_save);

        program_result r = sim.run({"-saveeep", sim.file("game.sra")});
        EXPECT_EQ(r.status, 1);
        ASSERT_GE(r.out.size(), std::string(c.ending).size());
        EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.ending).size()), c.ending);
        bytes expected = existed ? old_save : bytes(c.bytes_if_new, 0x10);
        EXPECT_EQ(read_file(sim.file("game.sra")), expected) << "existed: " << existed;
        EXPECT_EQ(files_in(sim.file("")), (std::vector<std::string>{"device", "game.sra"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryBuild, FailedSave,
    ::testing::Combine(::testing::ValuesIn(all_builds()),
                       ::testing::Values(failure_case{.name = "refusal",
                                                      .fault = "refuse\n",
                                                      .ending = "There was an error!\n",
                                                      .bytes_if_new = 0},
                                         failure_case{
                                             .name = "checksum",
                                             .fault = "download-checksum-add 1\n",
                                             .ending = "Checksum error! Expected 401, was 400\n",
                                             .bytes_if_new = 64},
                                         // null: the device stops after the tenth data byte
                                         failure_case{.name = "time_out",
                                                      .fault = nullptr,
                                                      .ending = "Error! Timed out!\n",
                                                      .bytes_if_new = 10})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class SaveEveryBuild : public ::testing::TestWithParam<cd64_build> {};

TEST_P(SaveEveryBuild, ASuccessfulOneReplacesTheOldFileWhole) {
    program_session sim(GetParam());
    bytes sram = pattern_bytes(32768, 5);
    write_file(sim.device_file("sram.bin"), sram);
    write_file(sim.file("game.sra"), pattern_bytes(40000, 6));
    program_result r = sim.run({"-savesram", sim.file("game.sra")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(sim.file("game.sra")), sram);
    EXPECT_EQ(files_in(sim.file("")), (std::vector<std::string>{"device", "game.sra"}));
}

TEST_P(SaveEveryBuild, AWriteFailureIsReportedAndNeverCalledDone) {
    program_session sim(GetParam());
    write_text(sim.device_file("faults"), ""); // a transcript would itself pass the limit
    write_file(sim.device_file("sram.bin"), pattern_bytes(32768, 5));
    bytes old_save = pattern_bytes(100, 4);
    write_file(sim.file("game.sra"), old_save);
    run_limits limits;
    limits.file_size_limit = 20000;
    program_result r = sim.run({"-savesram", sim.file("game.sra")}, limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, GetParam().banner + waiting +
                         "Receiving file from CD64 ...\n\nCould not write " + sim.file("game.sra") +
                         "!\n");
    EXPECT_EQ(read_file(sim.file("game.sra")), old_save);
    EXPECT_EQ(files_in(sim.file("")), (std::vector<std::string>{"device", "game.sra"}));
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, SaveEveryBuild, ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MissingFileName, IsReportedAsNull) {
    program_session sim;
    program_result r = sim.run({"-saveeep"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nCould not open (null)!\n");
}

TEST(UnwritableTarget, CannotBeOpened) {
    program_session sim;
    std::filesystem::create_directory(sim.file("a-folder"));
    program_result r = sim.run({"-savesram", sim.file("a-folder")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nCould not open " + sim.file("a-folder") + "!\n");
    EXPECT_TRUE(sim.wire().empty());
}

} // namespace
