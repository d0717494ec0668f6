// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-rom convert, run as a user would.

#include "rom_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs the built cd64-rom program on files in a scratch folder and judges it from outside: exit
// status, the text on both streams and the bytes left on disk. Images are made in native order,
// put in the order a test needs with in_order, and the output is compared with the same native
// image reordered. Two tables of cases drive parameterised tests, one for conversions that succeed
// and one for inputs that are refused. A refusal means status 1, no new file, and an existing
// target with its old bytes.
constexpr size_t mib = 1 << 20;

// Puts the subcommand in front, so a test lists just the switches and paths. It leaves the
// environment and limits at run_program's defaults; a test that needs a limit calls run_program
// itself.
program_result convert(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"convert"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(cd64_rom_path(), all);
}

// One row of the conversion table. The name ends up in the test's own name, so it must be unique
// in the table and made of letters, digits and underscores, as GoogleTest requires.
struct pair_case {
    const char* name;
    n64_byte_order from;
    n64_byte_order to;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside pair_case.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const pair_case& row, std::ostream* out) {
    *out << row.name;
}

// Holds no state: the test body makes its own scratch folder, so rows cannot see one another's
// files.
class ConvertEachPair : public ::testing::TestWithParam<pair_case> {};

// The input is named "in", with no extension, so the order it is stored in can be told from its
// bytes but not from its name.
TEST_P(ConvertEachPair, WritesTheImageInTheOrderAskedFor) {
    scratch_dir dir;
    bytes native = make_rom_image(mib);
    write_file(dir / "in", in_order(native, GetParam().from));
    // The extension doubles as the argument of --to and as the tag in the report's brackets.
    const auto& to = n64_byte_order_info(GetParam().to);
    program_result run = convert({"--to", to.extension, dir / "in", dir / "out"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir / "out"), in_order(native, GetParam().to));
    // The whole of standard output is compared, so an extra line fails too. For z64_to_v64 the
    // line ends "native to byte-swapped order (v64)".
    EXPECT_EQ(run.out, "cd64-rom: wrote " + dir / "out" + ": 1048576 bytes, " +
                           n64_byte_order_info(GetParam().from).name + " to " + to.name +
                           " order (" + to.extension + ")\n");
}

// Short names for the table below, spelled as the --to arguments are.
constexpr n64_byte_order z64 = n64_byte_order::native;
constexpr n64_byte_order v64 = n64_byte_order::byte_swapped;
constexpr n64_byte_order n64 = n64_byte_order::little_endian;

// The six pairs that change the order, and z64 to z64, where the output must equal the input. The
// lambda turns a row's name into the last part of the test's name.
INSTANTIATE_TEST_SUITE_P(Orders, ConvertEachPair,
                         ::testing::Values(pair_case{.name = "z64_to_z64", .from = z64, .to = z64},
                                           pair_case{.name = "z64_to_v64", .from = z64, .to = v64},
                                           pair_case{.name = "z64_to_n64", .from = z64, .to = n64},
                                           pair_case{.name = "v64_to_z64", .from = v64, .to = z64},
                                           pair_case{.name = "v64_to_n64", .from = v64, .to = n64},
                                           pair_case{.name = "n64_to_z64", .from = n64, .to = z64},
                                           pair_case{.name = "n64_to_v64", .from = n64, .to = v64}),
                         [](const auto& row) { return std::string(row.param.name); });

// The same path is read and then replaced, so the program must have what it needs of the input
// before the output takes its place.
TEST(Convert, InAndOutMayBeOneFileAndRoundTrip) {
    scratch_dir dir;
    bytes native = make_rom_image(mib);
    write_file(dir / "game", native);
    // Each run starts from what the last one wrote: native to n64, n64 to v64, v64 to z64. The
    // list has to end with z64 for the comparison with native to hold.
    for (const char* order : {"n64", "v64", "z64"})
        ASSERT_EQ(convert({"--to", order, dir / "game", dir / "game"}).status, 0) << order;
    EXPECT_EQ(read_file(dir / "game"), native);
    struct stat info {};
    ASSERT_EQ(stat(dir.path().c_str(), &info), 0);
    EXPECT_EQ(read_file(dir / "game").size(), mib);
}

// The dump is the image four times over, 4194304 bytes. Trimming keeps the first 1048576 and
// reports the other 3145728.
TEST(Convert, TrimCutsTheOverdumpsTail) {
    scratch_dir dir;
    bytes native = make_rom_image(mib);
    bytes dump = native;
    for (int copy = 0; copy < 3; ++copy)
        dump.insert(dump.end(), native.begin(), native.end());
    // Stored byte-swapped, so the repeat must be found and the order changed in one run.
    write_file(dir / "dump.v64", in_order(dump, v64));
    program_result run = convert({"--to", "z64", "--trim", dir / "dump.v64", dir / "game.z64"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir / "game.z64"), native);
    EXPECT_NE(run.out.find("trimmed 3145728 bytes of overdump, kept the first 1048576\n"),
              std::string::npos)
        << run.out;
    // A second trim has nothing to cut: it says so, still succeeds and still writes the output.
    // The switches come in the other order here, which must make no difference.
    run = convert({"--trim", "--to", "z64", dir / "game.z64", dir / "again.z64"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("has no overdump: nothing to trim"), std::string::npos);
    EXPECT_EQ(read_file(dir / "again.z64"), native);
}

// One row of the refusal table; message is the rest of the error line after the input's path,
// without the newline.
struct refusal_case {
    const char* name;
    bytes input;
    const char* to;
    std::string message; // after "cd64-rom: IN "
};

void PrintTo(const refusal_case& row, std::ostream* out) {
    *out << row.name;
}

class ConvertRefusal : public ::testing::TestWithParam<refusal_case> {};

// Two runs with the same bad input: the first must not create its target, the second must not
// touch the one already there.
TEST_P(ConvertRefusal, WritesNothingAndKeepsAnExistingOut) {
    scratch_dir dir;
    write_file(dir / "in", GetParam().input);
    program_result run = convert({"--to", GetParam().to, dir / "in", dir / "new"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cd64-rom: " + dir / "in" + " " + GetParam().message + "\n");
    EXPECT_FALSE(file_exists(dir / "new"));
    write_text(dir / "old", "kept");
    // The status is enough here, as the first run has checked the message for the same input.
    EXPECT_EQ(convert({"--to", GetParam().to, dir / "in", dir / "old"}).status, 1);
    EXPECT_EQ(read_text(dir / "old"), "kept");
}

// 0x2002 is 8194 bytes: even, but two over a multiple of 4. The image is built first and then
// grown, so its header is intact and the length is what gets it refused.
bytes odd_length_image() {
    bytes image = make_rom_image(0x2000);
    image.resize(0x2002);
    return image;
}

// The first two rows have a readable native input and fail on the order asked for; the third is
// already little-endian and fails as an input, though native order is asked for. The last is 4096
// bytes, a multiple of 4, so its refusal comes from the first bytes and not from the length.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ConvertRefusal,
    ::testing::Values(
        refusal_case{.name = "odd_length_to_v64",
                     .input = odd_length_image(),
                     .to = "v64",
                     .message = "is 8194 bytes, not a multiple of 4: it cannot be written in the "
                                "byte-swapped order (v64)"},
        refusal_case{.name = "odd_length_to_n64",
                     .input = odd_length_image(),
                     .to = "n64",
                     .message = "is 8194 bytes, not a multiple of 4: it cannot be written in the "
                                "little-endian order (n64)"},
        refusal_case{
            .name = "odd_length_little_endian",
            .input = in_order(odd_length_image(), n64),
            .to = "z64",
            .message =
                "is 8194 bytes, not a multiple of 4: not a whole image in the little-endian order"},
        refusal_case{.name = "not_an_image",
                     .input = pattern_bytes(4096, 2),
                     .to = "z64",
                     .message = "is not an N64 ROM image (its first bytes are no N64 header's): "
                                "nothing to convert"}),
    [](const auto& row) { return std::string(row.param.name); });

// Counterpart of the refusals above: native to native moves no bytes within a word, so the same
// 8194 bytes are accepted and come out whole, the last two included.
TEST(Convert, AnOddLengthStaysNativeWhenAskedFor) {
    scratch_dir dir;
    write_file(dir / "in", odd_length_image());
    ASSERT_EQ(convert({"--to", "z64", dir / "in", dir / "out"}).status, 0);
    EXPECT_EQ(read_file(dir / "out"), odd_length_image());
}

TEST(Convert, InputsMustBeRegularFilesAndOutputsWritable) {
    scratch_dir dir;
    // An ordinary open of a FIFO waits for the other end, so a program that did not look at the
    // file's type first could hang here.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    program_result run = convert({"--to", "z64", dir / "fifo", dir / "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cd64-rom: " + dir / "fifo" +
                           " cannot be read: it is not a regular file (a folder, FIFO, device or "
                           "socket)\n");
    write_file(dir / "in", make_rom_image(mib));
    // Missing parent folders are not created; the system's own reason ends the message.
    run = convert({"--to", "n64", dir / "in", dir / "no/such/folder/out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cd64-rom: Could not open " + dir / "no/such/folder/out" +
                           ": No such file or directory\n");
    // The same FIFO as the target. Nothing has it open for reading, and the run must end with an
    // error, not wait for a reader.
    run = convert({"--to", "n64", dir / "in", dir / "fifo"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cd64-rom: " + dir / "fifo" + " is a FIFO with nothing reading it\n");
}

} // namespace

namespace {

// A disk that fills during the write (a file-size limit, as ulimit -f sets
// it): the target keeps its bytes, or is not made at all.
TEST(Convert, AWriteThatFailsLeavesNothingBehind) {
    scratch_dir dir;
    bytes native = make_rom_image(1 << 20);
    write_file(dir / "in", native);
    // 64 KiB against an image of 1 MiB: the write is sure to hit the limit part of the way
    // through.
    run_limits small_disk;
    small_disk.file_size_limit = 64 * 1024;
    program_result run = run_program(
        cd64_rom_path(), {"convert", "--to", "n64", dir / "in", dir / "new"}, {}, small_disk);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "cd64-rom: could not write " + dir / "new" + ": File too large; it is as it was\n");
    // Again with a target that exists, whose old content must outlive the failed write.
    write_text(dir / "old", "kept");
    run = run_program(cd64_rom_path(), {"convert", "--to", "n64", dir / "in", dir / "old"}, {},
                      small_disk);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_text(dir / "old"), "kept");
    // Walking the folder also catches a temporary file under whatever name, and shows that "new"
    // was not made.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "in" || name == "old") << name << " was left behind";
    }
}

} // namespace

namespace {

// What cannot take an image is refused with the platform's own words, and
// the system's reason where it gave one; nothing is written.
TEST(Convert, AKernelFileIsRefusedAsOne) {
    // The input is a good image, so the refusal can come only from the target.
    scratch_dir dir;
    write_file(dir / "in", make_rom_image(0x10000));
    program_result run = convert({"--to", "v64", dir / "in", "/proc/self/comm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "cd64-rom: /proc/self/comm is not a file stored on disk: it cannot keep a save\n");
    EXPECT_EQ(run.out, "");
}

TEST(Convert, AnotherUsersFileInASharedStickyFolderIsNotWritten) {
    // Giving a file to another user takes root's rights, so without them the test is skipped, not
    // failed.
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user's";
    scratch_dir dir;
    write_file(dir / "in", make_rom_image(0x10000));
    std::string shared = dir / "shared", target = shared + "/game.v64";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    // mkdir's mode is cut by the umask: with 022 the folder would be 01755 and closed to others.
    // chmod sets the full mode.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    write_text(target, "planted");
    // Comes after the write, so that the file has its content before it changes owner. The id need
    // only differ from root's 0.
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    program_result run = convert({"--to", "v64", dir / "in", target});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cd64-rom: " + target +
                           " belongs to another user in a folder others may write: it is not "
                           "written\n");
    EXPECT_EQ(read_text(target), "planted");
    // Still one entry: the refused run left no second file beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared),
                            std::filesystem::directory_iterator()),
              1);
}

// The image goes to standard output, the report of it to standard error.
TEST(Convert, OntoStandardOutputTheReportGoesToStandardError) {
    scratch_dir dir;
    bytes native = make_rom_image(0x10000);
    write_file(dir / "in", native);
    // --trim is there to bring out a second report line, so that both lines are shown to keep off
    // standard output.
    program_result run = convert({"--to", "v64", "--trim", dir / "in", "/dev/stdout"});
    ASSERT_EQ(run.status, 0) << run.err;
    bytes swapped = in_order(native, v64);
    // Compared whole, as one stray character of a report would spoil an image sent down a pipe.
    EXPECT_EQ(run.out, std::string(swapped.begin(), swapped.end()));
    EXPECT_EQ(run.err, "cd64-rom: " + dir / "in" +
                           " has no overdump: nothing to trim\n"
                           "cd64-rom: wrote /dev/stdout: 65536 bytes, native to byte-swapped "
                           "order (v64)\n");
}

} // namespace
