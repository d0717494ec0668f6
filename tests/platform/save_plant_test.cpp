// SPDX-License-Identifier: GPL-3.0-or-later
// The race on a name made exact: the file calls' seam lets another user's
// link, or another file, appear right after the rules have looked at a
// name and before it is opened, as a debugger stopped there would. What was
// judged is what is opened, or the save is refused; root's private file is
// never written.

#include <gtest/gtest.h>

#include <cerrno>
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

constexpr uid_t NOBODY = 65534;

enum class plant {
    link_where_nothing_was, // out.bin: nothing, then a link to the secret
    link_over_the_file,     // out.bin: root's own file, then a link to the secret
    other_file_at_the_name, // out.bin: root's own file, then the secret itself (a hard link)
    link_over_a_folder,     // d/out.bin: d a folder of the attacker's, then a link to private
};

struct plant_case {
    const char* name;
    plant what;
    bool convert;
    std::string said; // what the run says, NAME standing for the target
};

void PrintTo(const plant_case& c, std::ostream* out) {
    *out << c.name;
}

struct scene {
    scratch_dir dir;
    std::string shared = dir / "shared", private_dir = dir / "private",
                secret = private_dir + "/secret";
    bytes secret_bytes = pattern_bytes(500, 80);

    scene() {
        fs::create_directory(shared);
        chmod(shared.c_str(), 01777);
        fs::create_directory(private_dir);
        chmod(private_dir.c_str(), 0700);
        write_file(secret, secret_bytes);
        chmod(secret.c_str(), 0600);
    }
};

// A link of the attacker's.
void plant_link(const std::string& to, const std::string& at) {
    ASSERT_EQ(symlink(to.c_str(), at.c_str()), 0);
    ASSERT_EQ(lchown(at.c_str(), NOBODY, NOBODY), 0);
}

std::string with_target(std::string text, const std::string& target) {
    for (size_t at = text.find("NAME"); at != std::string::npos; at = text.find("NAME", at))
        text.replace(at, 4, target);
    return text;
}

class PlantedBetweenCheckAndOpen : public ::testing::TestWithParam<plant_case> {};

TEST_P(PlantedBetweenCheckAndOpen, LeavesTheFileItLeadsToAlone) {
    const plant_case& c = GetParam();
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to make files of user 65534's";
    scene s;
    std::string folder = s.shared;
    if (c.what == plant::link_over_a_folder) {
        folder = s.shared + "/d";
        fs::create_directory(folder);
        chown(folder.c_str(), NOBODY, NOBODY);
    }
    std::string target = folder + "/out.bin";
    if (c.what == plant::link_over_the_file || c.what == plant::other_file_at_the_name)
        write_file(target, pattern_bytes(300, 81));
    // The name the rules judge last before the plant: the folder's, or the target's own.
    std::string judged = c.what == plant::link_over_a_folder ? "d" : "out.bin";

    file_call_plan plan;
    bool planted = false;
    plan.after = [&](const char* call, const char* name) {
        if (planted || std::strcmp(call, "fstatat") != 0 || judged != name)
            return;
        planted = true;
        switch (c.what) {
        case plant::link_where_nothing_was:
            plant_link(s.secret, target);
            break;
        case plant::link_over_the_file:
            unlink(target.c_str());
            plant_link(s.secret, target);
            break;
        case plant::other_file_at_the_name:
            unlink(target.c_str());
            link(s.secret.c_str(), target.c_str());
            break;
        case plant::link_over_a_folder:
            fs::rename(folder, s.shared + "/d-before");
            plant_link(s.private_dir, folder);
            break;
        }
    };
    std::string said;
    int status;
    bytes content = pattern_bytes(4096, 82);
    content[0] = 0x80, content[1] = 0x37, content[2] = 0x12, content[3] = 0x40;
    {
        planned_file_calls seam(plan);
        if (c.convert) {
            write_file(s.dir / "in.z64", content);
            rom_request request;
            request.subcommand = rom_subcommand::convert;
            request.to = n64_byte_order::native;
            request.files = {s.dir / "in.z64", target};
            std::ostringstream out, err;
            status = convert_image(request, out, err);
            said = err.str();
        } else {
            job.save = {};
            job.data_length = static_cast<int32_t>(content.size());
            testing::internal::CaptureStdout();
            status = open_save_file(target.c_str());
            if (status == 0) {
                std::fwrite(content.data(), 1, content.size(), job.data_file);
                status = finish_save_file();
            }
            job.save = {};
            said = testing::internal::GetCapturedStdout();
        }
    }
    ASSERT_TRUE(planted) << "the rules never looked at " << judged;
    EXPECT_EQ(status, 1);
    if (c.what == plant::link_where_nothing_was) {
        // The bytes are kept aside under a name of their own.
        EXPECT_EQ(said.rfind(with_target(c.said, target), 0), 0u) << said;
    } else {
        EXPECT_EQ(said, with_target(c.said, target));
    }
    EXPECT_EQ(read_file(s.secret), s.secret_bytes) << "root's secret was written";
    EXPECT_EQ(fs::hard_link_count(s.secret), c.what == plant::other_file_at_the_name ? 2u : 1u);
    std::vector<std::string> in_private;
    for (const auto& entry : fs::directory_iterator(s.private_dir))
        in_private.push_back(entry.path().filename().string());
    EXPECT_EQ(in_private, std::vector<std::string>{"secret"});
}

const std::string changed_save = "\nNAME changed while it was being opened: it is not written!\n";
const std::string changed_convert =
    "cd64-rom: NAME changed while it was being opened: it is not written\n";

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedBetweenCheckAndOpen,
    ::testing::Values(
        plant_case{.name = "link_where_nothing_was",
                   .what = plant::link_where_nothing_was,
                   .convert = false,
                   .said = "\nCould not write NAME!\nFile exists\n\nNAME is as it was; the bytes "
                           "received are kept in NAME.received-"},
        plant_case{.name = "link_where_nothing_was_convert",
                   .what = plant::link_where_nothing_was,
                   .convert = true,
                   .said = "cd64-rom: could not write NAME: File exists\ncd64-rom: NAME is as it "
                           "was; the converted image is kept in NAME.received-"},
        plant_case{.name = "link_over_the_file",
                   .what = plant::link_over_the_file,
                   .convert = false,
                   .said = changed_save},
        plant_case{.name = "link_over_the_file_convert",
                   .what = plant::link_over_the_file,
                   .convert = true,
                   .said = changed_convert},
        plant_case{.name = "other_file_at_the_name",
                   .what = plant::other_file_at_the_name,
                   .convert = false,
                   .said = changed_save},
        plant_case{.name = "link_over_a_folder",
                   .what = plant::link_over_a_folder,
                   .convert = false,
                   .said = "\nCould not open NAME!\nPermission denied\n"},
        plant_case{.name = "link_over_a_folder_convert",
                   .what = plant::link_over_a_folder,
                   .convert = true,
                   .said = "cd64-rom: Could not open NAME: Permission denied\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
