// SPDX-License-Identifier: GPL-3.0-or-later
// The build refuses a tree whose debian/changelog does not begin with an
// entry for the project's version: the package's version, --version and the
// manual pages come from one number.

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Runs the CMake script on a changelog written to a scratch folder, once for each case below, and
// compares its exit status and message with what the case holds. The one test body serves accepted
// and refused changelogs alike. The version handed to the script and the versions in the cases'
// texts come from the same macro, so most of the table moves with a release.
const std::string check_script = CD64_SOURCE_DIR "/cmake/changelog_version.cmake";

struct changelog_case {
    const char* name;
    std::string changelog;
    bool accepted;
    std::string said; // in CMake's message when refused
};

void PrintTo(const changelog_case& c, std::ostream* os) {
    *os << c.name;
}

const std::string entry_trailer =
    "  * A change users see.\n\n"
    " -- A Maintainer <a@example.org>  Fri, 25 Dec 2026 10:00:00 +0000\n";

class ChangelogVersion : public ::testing::TestWithParam<changelog_case> {};

TEST_P(ChangelogVersion, IsCheckedAgainstTheProjectsVersion) {
    scratch_dir dir;
    write_text(dir / "changelog", GetParam().changelog);
    program_result checked =
        run_program(CD64_CMAKE_COMMAND, {"-DCHANGELOG=" + (dir / "changelog"),
                                         "-DVERSION=" CD64_VERSION, "-P", check_script});
    // Any status but 0 counts as a refusal; the search in the message below tells one reason from
    // another.
    EXPECT_EQ(checked.status == 0, GetParam().accepted) << checked.err;
    // CMake breaks its messages into lines of its own choosing.
    std::string joined;
    // Newlines go and a run of spaces shrinks to one, so a phrase broken before an indented line
    // is whole again: "newest", newline, two spaces, "entry" becomes "newest entry".
    for (char c : checked.err)
        if (c != '\n' && !(c == ' ' && !joined.empty() && joined.back() == ' '))
            joined += c;
    EXPECT_NE(joined.find(GetParam().said), std::string::npos) << checked.err;
}

// The 0.9.0 entries stand for an earlier release, so CD64_VERSION must differ from it. Each name
// becomes part of a test's name, where GoogleTest takes letters, digits and underscores, without
// duplicates.
INSTANTIATE_TEST_SUITE_P(
    Entries, ChangelogVersion,
    ::testing::Values(
        changelog_case{.name = "newest_entry_is_the_project_version",
                       .changelog = "cd64 (" CD64_VERSION ") unstable; urgency=medium\n\n" +
                                    entry_trailer + "\ncd64 (0.9.0) unstable; urgency=medium\n\n" +
                                    entry_trailer,
                       .accepted = true,
                       .said = ""},
        changelog_case{.name = "release_without_an_entry",
                       .changelog = "cd64 (0.9.0) unstable; urgency=medium\n\n" + entry_trailer,
                       .accepted = false,
                       .said = "newest entry is 0.9.0, the project's version is " CD64_VERSION},
        changelog_case{.name = "entry_with_a_debian_revision",
                       .changelog = "cd64 (" CD64_VERSION "-1) unstable; urgency=medium\n\n" +
                                    entry_trailer,
                       .accepted = false,
                       .said = "newest entry is " CD64_VERSION "-1"},
        changelog_case{.name = "not_a_changelog_of_cd64",
                       .changelog = "other (" CD64_VERSION ") unstable; urgency=medium\n\n" +
                                    entry_trailer,
                       .accepted = false,
                       .said = "does not begin with an entry"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
