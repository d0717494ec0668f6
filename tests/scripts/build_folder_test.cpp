// SPDX-License-Identifier: GPL-3.0-or-later
// A checkout moved or copied after a build: the scripts that build make a
// build folder that belongs to another checkout afresh, and leave one that
// belongs to this checkout, or no folder at all, as it is.

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Puts a checkout's build folder into one of several states, runs own_build_folder on it in bash,
// and checks what is left and what was printed. What decides is the home directory recorded in
// CMakeCache.txt: a folder recorded for another path must go, and the others stay. Each row of
// folder_cases pairs a state with its outcome, and the test's switch builds that state in a
// scratch folder of its own.
enum class folder_kind { configured_elsewhere, configured_here, never_configured, absent, link };

// made_afresh also settles the output: a folder that goes is announced in one line, and one that
// stays prints nothing.
struct folder_case {
    const char* name;
    folder_kind kind;
    bool made_afresh; // the folder (or the link) is gone after the script
};

void PrintTo(const folder_case& c, std::ostream* os) {
    *os << c.name;
}

const folder_case folder_cases[] = {
    {.name = "configured_elsewhere",
     .kind = folder_kind::configured_elsewhere,
     .made_afresh = true},
    {.name = "configured_here", .kind = folder_kind::configured_here, .made_afresh = false},
    {.name = "never_configured", .kind = folder_kind::never_configured, .made_afresh = false},
    {.name = "absent", .kind = folder_kind::absent, .made_afresh = false},
    {.name = "link_to_a_folder_configured_elsewhere",
     .kind = folder_kind::link,
     .made_afresh = true},
};

// Makes folder look configured from home. The build.ninja beside the cache is a marker: whether it
// is still there shows if the old contents were kept.
void write_cache(const std::string& folder, const std::string& home) {
    fs::create_directories(folder);
    write_text(folder + "/CMakeCache.txt",
               "# This is the CMakeCache file.\nCMAKE_HOME_DIRECTORY:INTERNAL=" + home + "\n");
    write_text(folder + "/build.ninja", "# what the old build left\n");
}

class BuildFolder : public ::testing::TestWithParam<folder_case> {};

TEST_P(BuildFolder, OfAnotherCheckoutIsMadeAfreshAndOfThisOneKept) {
    const folder_case& c = GetParam();
    scratch_dir dir;
    std::string checkout = dir / "moved-checkout";
    std::string old_place = dir / "old-checkout";
    std::string build = checkout + "/build";
    fs::create_directories(checkout);
    std::string elsewhere = dir / "elsewhere-build";
    switch (c.kind) {
    case folder_kind::configured_elsewhere:
        write_cache(build, old_place);
        break;
    case folder_kind::configured_here:
        write_cache(build, checkout);
        break;
    case folder_kind::never_configured:
        fs::create_directories(build);
        // A build file but no cache, so nothing says which checkout the folder belongs to, and it
        // must be kept.
        write_text(build + "/build.ninja", "# what the old build left\n");
        break;
    case folder_kind::absent:
        break;
    case folder_kind::link:
        write_cache(elsewhere, old_place);
        fs::create_directory_symlink(elsewhere, build);
        break;
    }

    // After -c and its command, bash takes the next word as $0, here "script", so the checkout is
    // $1 and the file to source is $2. Passed this way and quoted, paths with spaces stay whole.
    // The && chain lets a failed step show in the status.
    program_result r =
        run_program("/bin/bash", {"-c", "cd \"$1\" && . \"$2\" && own_build_folder build", "script",
                                  checkout, CD64_BUILD_FOLDER_SCRIPT});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    if (c.made_afresh) {
        // symlink_status looks at the link itself. A plain exists would follow it, and a link left
        // dangling would pass for one removed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(build)));
        EXPECT_EQ(r.out, "build was built from " + old_place + ", not from this checkout (" +
                             checkout + "): making it afresh.\n");
    } else {
        // The marker must survive in every kept case but absent, which never had one.
        EXPECT_EQ(fs::exists(build + "/build.ninja"), c.kind != folder_kind::absent);
        EXPECT_EQ(r.out, "");
    }
    // What a link pointed to is never touched.
    if (c.kind == folder_kind::link) {
        EXPECT_TRUE(fs::exists(elsewhere + "/CMakeCache.txt"));
    }
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Folders, BuildFolder, ::testing::ValuesIn(folder_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
