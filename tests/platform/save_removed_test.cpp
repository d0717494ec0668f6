// SPDX-License-Identifier: GPL-3.0-or-later
// A target removed while its bytes were on the way (the seam removes it
// just before the received bytes are synced): it is made again as a new
// file is, with the umask's mode; where its folder went with it, the bytes
// are kept in the temporary folder, and where even that fails the run says
// they are lost. cd64's save and cd64-rom convert alike, status 1 for all
// but the first.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "file_call_plan.h"
#include "job/job_state.h"
#include "job/save_file.h"
#include "n64/byte_order.h"
#include "rom/rom_command_line.h"
#include "rom/rom_convert.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// What vanishes together with the target. `nothing` leaves the folder, so the target can be made
// again; `folder` takes the folder too; the last value also points TMPDIR at a folder that was
// never made, so there is nowhere left to keep the bytes.
enum class also_gone { nothing, folder, folder_and_temporary_folder };

// One way of losing the target, run through either cd64's save or cd64-rom's convert. `said` is
// compared whole, so an empty text means the run must print nothing.
struct removed_case {
    const char* name;
    also_gone gone;
    bool convert;
    int status;
    std::string said; // NAME: the target; KEPT: where the bytes are, if kept
};

void PrintTo(const removed_case& c, std::ostream* out) {
    *out << c.name;
}

// The search goes on behind the text just put in, so a replacement that itself contains `what` is
// not replaced again: turning "A" into "AA" ends after one step instead of looping for good.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

class TargetRemovedMidWrite : public ::testing::TestWithParam<removed_case> {};

TEST_P(TargetRemovedMidWrite, IsMadeAgainOrItsBytesKeptOrSaidLost) {
    const removed_case& c = GetParam();
    scratch_dir dir;
    std::string box = dir / "box", tmp = dir / "tmp";
    std::string target = box + (c.convert ? "/game.v64" : "/game.sra");
    fs::create_directory(box);
    fs::create_directory(tmp);
    write_file(target, pattern_bytes(700, 83));
    // The old file gets 0600 so that the mode check at the end can tell a newly made file (0640)
    // from one that kept or copied the old mode.
    chmod(target.c_str(), 0600);
    bytes image = pattern_bytes(8192, 84);
    image[0] = 0x80, image[1] = 0x37, image[2] = 0x12, image[3] = 0x40;
    write_file(dir / "in.z64", image);
    // The save stores the bytes as they came; the conversion swaps each pair, so an image starting
    // 80 37 12 40 must be stored starting 37 80 40 12.
    bytes expected = image;
    if (c.convert)
        n64_swap_from_native(n64_byte_order::byte_swapped, expected);

    // The folder `tmp` exists in each case, even where TMPDIR does not name it, so the listing
    // below also shows that nothing was put there.
    std::string temporary_folder =
        c.gone == also_gone::folder_and_temporary_folder ? dir / "no-such-folder" : tmp;
    // The value is copied before setenv, which may invalidate the pointer getenv gave. Afterwards
    // the pointer only tells whether the variable was set at all.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string saved_tmpdir = tmpdir ? tmpdir : "";
    setenv("TMPDIR", temporary_folder.c_str(), 1);
    // A new file asked for with 0666 becomes 0640 under this mask (0666 & ~027), which neither the
    // old file's 0600 nor the common mask 022 (0644) would give.
    mode_t mask = umask(027);

    file_call_plan plan;
    bool removed = false;
    // Called ahead of the file calls that go through the seam. The flag lets only the first fsync
    // remove the target, so later syncs, such as those of a remade file or a kept copy, go
    // undisturbed.
    plan.before = [&](const char* call) {
        if (removed || std::strcmp(call, "fsync") != 0)
            return;
        removed = true;
        unlink(target.c_str());
        // rmdir takes only an empty folder, so the target has to be unlinked first. A temporary
        // file left beside the target would keep the folder alive, and the last check of the test
        // would show it.
        if (c.gone != also_gone::nothing)
            rmdir(box.c_str());
    };
    int status;
    std::string said;
    {
        planned_file_calls seam(plan);
        // The conversion reports on the error stream it is handed, the save below on standard
        // output; both end up in `said`.
        if (c.convert) {
            rom_request request;
            request.subcommand = rom_subcommand::convert;
            request.to = n64_byte_order::byte_swapped;
            request.files = {dir / "in.z64", target};
            std::ostringstream out, err;
            status = convert_image(request, out, err);
            said = err.str();
        } else {
            // `job` is global and outlives the test, so its save state is cleared before the run
            // and again after it, lest one case leak into the next.
            job.save = {};
            job.data_length = static_cast<int32_t>(image.size());
            testing::internal::CaptureStdout();
            status = open_save_file(target.c_str());
            // Content is written and finished only after a successful open, through the stream the
            // open left in `job.data_file`.
            if (status == 0) {
                std::fwrite(image.data(), 1, image.size(), job.data_file);
                status = finish_save_file();
                // Reached only when the target was made again. The expected text of that case is
                // empty, so this report has to stay silent too.
                if (status == 0)
                    report_previous_contents();
            }
            job.save = {};
            said = testing::internal::GetCapturedStdout();
        }
    }
    // The mask and TMPDIR belong to the whole process. They are put back ahead of the first
    // ASSERT, because a failing ASSERT returns from the test at once and would leave them changed
    // for the tests that follow.
    umask(mask);
    if (tmpdir)
        setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    else
        unsetenv("TMPDIR");

    // Without an fsync the target was never removed, and the checks below would be about an
    // ordinary write.
    ASSERT_TRUE(removed);
    EXPECT_EQ(status, c.status) << said;
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(tmp))
        kept.push_back(entry.path().string());
    // The kept file's name is not known in advance: it is read from the listing, which must hold
    // exactly one file, and then put in place of KEPT in the expected message.
    if (c.gone == also_gone::folder) {
        ASSERT_EQ(kept.size(), 1u) << said;
        EXPECT_EQ(read_file(kept[0]), expected);
        EXPECT_EQ(said, replaced(replaced(c.said, "NAME", target), "KEPT", kept[0]));
    } else {
        EXPECT_EQ(kept, std::vector<std::string>{});
        EXPECT_EQ(said, replaced(c.said, "NAME", target));
    }
    if (c.gone == also_gone::nothing) {
        EXPECT_EQ(read_file(target), expected);
        // `st_mode` also carries the file type; masking with 07777 leaves the permission and
        // special bits for the comparison.
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u) << "made as the umask makes a new file";
        EXPECT_EQ(std::distance(fs::directory_iterator(box), fs::directory_iterator()), 1)
            << "the target alone";
    } else {
        EXPECT_FALSE(fs::exists(box));
    }
}

// Each loss is run once as a save and once as a conversion. The two differ in wording and prefix
// but must agree on the status.
INSTANTIATE_TEST_SUITE_P(
    Removed, TargetRemovedMidWrite,
    ::testing::Values(
        removed_case{.name = "folder_stays",
                     .gone = also_gone::nothing,
                     .convert = false,
                     .status = 0,
                     .said = ""},
        removed_case{.name = "folder_stays_convert",
                     .gone = also_gone::nothing,
                     .convert = true,
                     .status = 0,
                     .said = ""},
        removed_case{
            .name = "folder_gone",
            .gone = also_gone::folder,
            .convert = false,
            .status = 1,
            .said = "\nCould not write NAME!\nNo such file or directory\n\nNAME was removed "
                    "while the download ran; the bytes received are kept in KEPT!\n"},
        removed_case{.name = "folder_gone_convert",
                     .gone = also_gone::folder,
                     .convert = true,
                     .status = 1,
                     .said = "cd64-rom: could not write NAME: No such file or directory\ncd64-rom: "
                             "NAME was removed while it was being written; the converted image "
                             "is kept in KEPT\n"},
        removed_case{
            .name = "folder_and_temporary_folder_gone",
            .gone = also_gone::folder_and_temporary_folder,
            .convert = false,
            .status = 1,
            .said = "\nCould not write NAME!\nNo such file or directory\n\nNAME was removed "
                    "while the download ran; the bytes received are lost!\n"},
        removed_case{.name = "folder_and_temporary_folder_gone_convert",
                     .gone = also_gone::folder_and_temporary_folder,
                     .convert = true,
                     .status = 1,
                     .said = "cd64-rom: could not write NAME: No such file or directory\ncd64-rom: "
                             "NAME was removed while it was being written; the converted image "
                             "is lost\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
