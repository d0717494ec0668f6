// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/fault_script.h"
#include "sim/sim_device.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// Parses faults text into a fault_script and compares either the resulting fields or the exact
// error string. Accepted text, text without directives and the built-in example have tests of
// their own; rejected text comes from a table whose rows each pair an input with its full message.
// The last test goes through sim_device_open instead, which takes its script from the file named
// faults in the device directory and puts that file's path before the message.
TEST(FaultScript, ReadsEveryDirective) {
    // The lines differ in form: one ends in CRLF, one starts with a tab, one has a trailing
    // comment, numbers are decimal or 0x, and bytes come in either case.
    const char* text = "# a comment\n"
                       "\n"
                       "port 0x320\r\n"
                       "busy 12   # trailing comment\n"
                       "\tstatus-noise\n"
                       "stop-after 0x10\n"
                       "handshake-answers 00 0x52 ff\n"
                       "refuse\n"
                       "no-echo\n"
                       "download-checksum-add 0x1000\n"
                       "slow-reject length 2\n"
                       "slow-reject byte 10 3\n"
                       "slow-reject byte 11 1\n"
                       "slow-reject checksum-high 4\n"
                       "slow-reject checksum-low 5\n"
                       "rom-checksum-add 4095\n"
                       "rom-status1 00\n"
                       "rom-status2 4b\n"
                       "transcript\n"
                       "flaky-dump 3 2\n"
                       "unstable-save 0x10\n"
                       "blank-save ff\n";
    fault_script script;
    std::string error;
    ASSERT_TRUE(parse_fault_script(text, script, error)) << error;
    // This line ended in CRLF, so the carriage return must not become part of the value.
    EXPECT_EQ(script.port_base, 0x320);
    EXPECT_EQ(script.busy_reads, 12u);
    EXPECT_TRUE(script.status_noise);
    EXPECT_EQ(script.stop_after, 16u);
    // Bytes are read as hexadecimal with or without the 0x prefix, unlike counts, where a bare 12
    // means twelve.
    EXPECT_EQ(script.handshake_answers, (std::vector<uint8_t>{0x00, 0x52, 0xFF}));
    EXPECT_TRUE(script.refuse);
    EXPECT_TRUE(script.no_echo);
    EXPECT_EQ(script.download_checksum_add, 0x1000);
    EXPECT_EQ(script.slow_reject.length, 2u);
    // Each slow-reject byte line adds one entry from index to count, so "byte 10 3" becomes {10,
    // 3}. The directive may therefore be repeated as long as the index differs.
    EXPECT_EQ(script.slow_reject.bytes, (std::map<uint32_t, uint32_t>{{10, 3}, {11, 1}}));
    EXPECT_EQ(script.slow_reject.checksum_high, 4u);
    EXPECT_EQ(script.slow_reject.checksum_low, 5u);
    // 4095 is the largest value accepted; the table below has 4096 refused.
    EXPECT_EQ(script.rom_checksum_add, 4095);
    EXPECT_EQ(script.rom_status1, 0x00);
    EXPECT_EQ(script.rom_status2, 0x4B);
    EXPECT_TRUE(script.transcript);
    // An assertion rather than an expectation, because the next lines dereference the value.
    ASSERT_TRUE(script.flaky_dump);
    EXPECT_EQ(script.flaky_dump->count, 3u);
    EXPECT_EQ(script.flaky_dump->reads, 2u);
    ASSERT_TRUE(script.unstable_save);
    EXPECT_EQ(script.unstable_save->count, 16u);
    // The second number was left out, and reads stays unset instead of taking a number.
    EXPECT_FALSE(script.unstable_save->reads);
    EXPECT_EQ(script.blank_save, 0xFF);
    // Each directive line counts once, so the five slow-reject lines add five; the comment line
    // and the blank line add none.
    EXPECT_EQ(script.directives.size(), 20u);
    // Index 0 is the port line. The stored text has lost the trailing comment and the spaces
    // before it.
    EXPECT_EQ(script.directives[1], "busy 12");
}

// Text with only a comment and a blank line is valid, and leaves port 0x310, one busy read and no
// scripted stop.
TEST(FaultScript, LeavesTheDefaultsWhenEmpty) {
    fault_script script;
    std::string error;
    ASSERT_TRUE(parse_fault_script("# nothing\n\n", script, error));
    EXPECT_EQ(script.port_base, 0x310);
    EXPECT_EQ(script.busy_reads, 1u);
    EXPECT_FALSE(script.stop_after);
    EXPECT_TRUE(script.directives.empty());
}

// Putting any example line in force must give a file the device accepts.
TEST(FaultScript, ExampleLinesEachParseWhenUncommented) {
    // The example is walked line by line here, while the parser gets the whole text first and
    // single lines later.
    std::istringstream example(example_fault_script());
    fault_script script;
    std::string error;
    // As delivered, the example has its directives commented out, so it must parse and put none in
    // force.
    ASSERT_TRUE(parse_fault_script(example_fault_script(), script, error)) << error;
    EXPECT_TRUE(script.directives.empty());
    unsigned directive_lines = 0;
    for (std::string line; std::getline(example, line);) {
        // A directive line has the form "# directive # explanation". The search for the second
        // marker starts at index 2, past the leading one, so prose comments with a single marker
        // are skipped.
        if (line.rfind("# ", 0) != 0 || line.find(" # ", 2) == std::string::npos)
            continue;
        ++directive_lines;
        // Only the leading "# " goes; the explanation stays behind the directive, and the parser
        // has to strip it.
        std::string uncommented = line.substr(2);
        EXPECT_TRUE(parse_fault_script(uncommented, script, error)) << uncommented << ": " << error;
        // The same script object is used for each line, so a size of 1 also shows that a parse
        // replaces earlier directives instead of adding to them.
        EXPECT_EQ(script.directives.size(), 1u) << uncommented;
    }
    // Without this count, a change in the example's layout could make the filter skip lines and
    // the test pass unnoticed. A new directive needs its example line and a higher number here.
    EXPECT_EQ(directive_lines, 23u); // one for each directive there is
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct bad_script {
    const char* name;
    const char* text;
    const char* error;
};

// GoogleTest finds this overload by argument type and shows the row's name in place of the
// struct's raw bytes.
void PrintTo(const bad_script& c, std::ostream* os) {
    *os << c.name;
}

class FaultScriptError : public ::testing::TestWithParam<bad_script> {};

// The message is compared whole, so rewording one in the parser means changing its row.
TEST_P(FaultScriptError, NamesTheLineAndTheProblem) {
    fault_script script;
    std::string error;
    EXPECT_FALSE(parse_fault_script(GetParam().text, script, error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    BadScripts, FaultScriptError,
    ::testing::Values(
        bad_script{.name = "unknown_directive",
                   .text = "bogus\n",
                   .error = "line 1: unknown directive 'bogus'"},
        bad_script{.name = "not_a_number",
                   .text = "\n# c\nbusy x\n",
                   .error = "line 3: 'x' is not a number from 0 to 4294967295"},
        bad_script{.name = "negative_number",
                   .text = "busy -1\n",
                   .error = "line 1: '-1' is not a number from 0 to 4294967295"},
        bad_script{.name = "port_not_a_card_address",
                   .text = "port 0x312\n",
                   .error = "line 1: port must be 0x300, 0x310, 0x320 or 0x330"},
        bad_script{.name = "too_many_values",
                   .text = "busy 1 2\n",
                   .error = "line 1: busy takes 1 value, found 2"},
        bad_script{.name = "value_where_none_is_taken",
                   .text = "refuse now\n",
                   .error = "line 1: refuse takes 0 values, found 1"},
        bad_script{.name = "directive_given_twice",
                   .text = "busy 1\nbusy 2\n",
                   .error = "line 2: busy is already given on line 1"},
        bad_script{.name = "handshake_answers_without_a_byte",
                   .text = "handshake-answers\n",
                   .error = "line 1: handshake-answers needs at least one byte"},
        bad_script{.name = "handshake_answer_not_a_byte",
                   .text = "handshake-answers 52 1FF\n",
                   .error = "line 1: '1FF' is not a hexadecimal byte (00 to FF)"},
        bad_script{.name = "status_byte_not_hexadecimal",
                   .text = "rom-status1 K\n",
                   .error = "line 1: 'K' is not a hexadecimal byte (00 to FF)"},
        bad_script{.name = "download_checksum_above_16_bits",
                   .text = "download-checksum-add 65536\n",
                   .error = "line 1: '65536' is not a number from 0 to 65535"},
        bad_script{.name = "flaky_dump_of_no_bytes",
                   .text = "flaky-dump 0\n",
                   .error = "line 1: flaky-dump needs at least 1 byte to read wrong"},
        bad_script{.name = "unstable_save_without_a_count",
                   .text = "unstable-save\n",
                   .error = "line 1: unstable-save takes 1 or 2 values (BYTES [READS]), found 0"},
        bad_script{.name = "blank_save_of_another_value",
                   .text = "blank-save 7F\n",
                   .error = "line 1: blank-save is 00 or FF, as a save memory reads blank"},
        bad_script{.name = "rom_checksum_above_12_bits",
                   .text = "rom-checksum-add 4096\n",
                   .error = "line 1: '4096' is not a number from 0 to 4095"},
        bad_script{.name = "slow_reject_of_nothing",
                   .text = "slow-reject\n",
                   .error = "line 1: slow-reject needs what to reject: length, byte INDEX, "
                            "checksum-high or checksum-low"},
        bad_script{
            .name = "slow_reject_of_an_unknown_part",
            .text = "slow-reject pixel 2\n",
            .error = "line 1: slow-reject of 'pixel': expected length, byte, checksum-high or "
                     "checksum-low"},
        bad_script{.name = "slow_reject_byte_without_a_count",
                   .text = "slow-reject byte 3\n",
                   .error = "line 1: slow-reject takes 3 values, found 2"},
        bad_script{.name = "slow_reject_byte_given_twice",
                   .text = "slow-reject byte 3 1\nslow-reject byte 3 2\n",
                   .error = "line 2: slow-reject byte 3 is given twice"},
        bad_script{.name = "slow_reject_length_given_twice",
                   .text = "slow-reject length 1\nslow-reject length 2\n",
                   .error = "line 2: slow-reject length is already given on line 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is written after sim_device_init has set up the directory and before the open that
// reads it.
TEST(FaultScriptOpen, ABadFileStopsTheDeviceOpening) {
    scratch_dir dir;
    std::string error;
    ASSERT_TRUE(sim_device_init(dir.path(), 4096, error)) << error;
    write_text(dir / "faults", "busy 2\nstop-after soon\n");
    // A failed open returns null and explains itself through error, which leaves no device to
    // close.
    EXPECT_EQ(sim_device_open(dir.path(), sim_link::card, nullptr, nullptr, error), nullptr);
    EXPECT_EQ(error,
              dir / "faults" + " line 2: 'soon' is not a number from 0 to 18446744073709551615");
}

} // namespace
