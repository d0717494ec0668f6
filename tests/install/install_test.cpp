// SPDX-License-Identifier: GPL-3.0-or-later
// What `cmake --install` puts down, into a scratch prefix and staged under
// DESTDIR as a package build does: exactly the programs, their manual pages,
// the documentation and the shell's completion; plain programs with no
// privilege, that run; pages that man finds by each program's name.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "man_command.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Installs the finished build into a scratch folder before each test, in two forms: with the
// scratch folder as the prefix, and staged under DESTDIR with the prefix /usr. One list of
// expected entries drives the checks of which files exist, their modes, contents and link targets,
// and what the programs answer. Its paths are relative to the prefix, and the fixture turns them
// into paths on disk. The manual pages are also looked up through man in the installed tree.
// CD64_BUILD_DIR must be built beforehand, since the install only copies from it.
const std::string bin_dir = CD64_INSTALL_BINDIR;
const std::string man_dir = CD64_INSTALL_MANDIR;
const std::string man1_dir = man_dir + "/man1";
const std::string doc_dir = CD64_INSTALL_DOCDIR;
const std::string completion_dir = CD64_INSTALL_DATADIR "/bash-completion/completions";

// What CMake gives programs and data files whatever the umask: no
// set-user-ID or set-group-ID bit, nothing writable but by the owner.
constexpr mode_t program_mode = 0755;
constexpr mode_t data_mode = 0644;

// Four octal digits, so that a failed comparison reads as 4755 against 0755 and not as two decimal
// numbers.
std::string octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// The kind settles how an entry's expected text is read and which checks apply to it.
enum class entry_kind { program, data, symlink };

struct expected_entry {
    std::string path; // under the prefix
    entry_kind kind;
    // program: what it answers to --version; data: the file it is a copy
    // of; symlink: its target.
    std::string expected;
};

// Whatever is installed must be listed here and the reverse, as the test of the whole tree
// compares for equality. A new program, page or completion therefore needs an entry.
std::vector<expected_entry> expected_entries() {
    std::vector<expected_entry> entries = {
        {.path = bin_dir + "/cd64",
         .kind = entry_kind::program,
         .expected = "cd64 " CD64_VERSION " (Comms Link card)\n"},
        {.path = bin_dir + "/cd64-lpt",
         .kind = entry_kind::program,
         .expected = "cd64-lpt " CD64_VERSION " (parallel port)\n"},
        {.path = bin_dir + "/cd64-sim",
         .kind = entry_kind::program,
         .expected =
             "cd64-sim " CD64_VERSION " (simulated CD64, Comms Link card and parallel port)\n"},
        {.path = bin_dir + "/cd64-rom",
         .kind = entry_kind::program,
         .expected = "cd64-rom " CD64_VERSION "\n"},
        {.path = bin_dir + "/cd64-save",
         .kind = entry_kind::program,
         .expected = "cd64-save " CD64_VERSION "\n"},
        {.path = man1_dir + "/cd64-save.1",
         .kind = entry_kind::data,
         .expected = CD64_MAN_BUILD_DIR "/cd64-save.1"},
        {.path = bin_dir + "/cd64-backup",
         .kind = entry_kind::program,
         .expected = "cd64-backup " CD64_VERSION "\n"},
        {.path = man1_dir + "/cd64.1",
         .kind = entry_kind::data,
         .expected = CD64_MAN_BUILD_DIR "/cd64.1"},
        // Relative, so that it holds in a staged tree and wherever the tree is moved.
        {.path = man1_dir + "/cd64-lpt.1", .kind = entry_kind::symlink, .expected = "cd64.1"},
        {.path = man1_dir + "/cd64-sim.1",
         .kind = entry_kind::data,
         .expected = CD64_MAN_BUILD_DIR "/cd64-sim.1"},
        {.path = man1_dir + "/cd64-rom.1",
         .kind = entry_kind::data,
         .expected = CD64_MAN_BUILD_DIR "/cd64-rom.1"},
        {.path = man1_dir + "/cd64-backup.1",
         .kind = entry_kind::data,
         .expected = CD64_MAN_BUILD_DIR "/cd64-backup.1"},
        {.path = doc_dir + "/README.md",
         .kind = entry_kind::data,
         .expected = CD64_SOURCE_DIR "/README.md"},
        {.path = completion_dir + "/cd64",
         .kind = entry_kind::data,
         .expected = CD64_BUILD_DIR "/completion/cd64"},
        // cd64's completion completes both builds.
        {.path = completion_dir + "/cd64-lpt", .kind = entry_kind::symlink, .expected = "cd64"},
        {.path = completion_dir + "/cd64-sim",
         .kind = entry_kind::data,
         .expected = CD64_BUILD_DIR "/completion/cd64-sim"},
    };
    // A plain if, so the macro must be defined with a value in every build, whether the program is
    // part of it or not.
    if (CD64_ROM_BUILT)
        entries.push_back({.path = completion_dir + "/cd64-rom",
                           .kind = entry_kind::data,
                           .expected = CD64_BUILD_DIR "/completion/cd64-rom"});
    if (CD64_SAVE_BUILT)
        entries.push_back({.path = completion_dir + "/cd64-save",
                           .kind = entry_kind::data,
                           .expected = CD64_BUILD_DIR "/completion/cd64-save"});
    entries.push_back({.path = completion_dir + "/cd64-backup",
                       .kind = entry_kind::data,
                       .expected = CD64_BUILD_DIR "/completion/cd64-backup"});
    // The documents are read from the source tree, so a new .md file in docs is expected without
    // an edit here. Subfolders are not entered, and files with other extensions are not expected.
    for (const fs::directory_entry& doc : fs::directory_iterator(CD64_SOURCE_DIR "/docs"))
        if (doc.path().extension() == ".md")
            entries.push_back({.path = doc_dir + "/docs/" + doc.path().filename().string(),
                               .kind = entry_kind::data,
                               .expected = doc.path().string()});
    return entries;
}

struct install_form {
    const char* name;
    bool staged; // DESTDIR=scratch with --prefix /usr, as a package is built
};

void PrintTo(const install_form& form, std::ostream* os) {
    *os << form.name;
}

class InstalledTree : public ::testing::TestWithParam<install_form> {
  protected:
    void SetUp() override {
        // This comes before the install because CMake writes to an absolute folder whatever the
        // prefix is, which would be outside the scratch folder. A skip in SetUp also keeps the
        // test's body from running.
        for (const std::string& dir : {bin_dir, man_dir, doc_dir, completion_dir})
            if (fs::path(dir).is_absolute())
                GTEST_SKIP() << "configured with an absolute install folder (" << dir
                             << "), which a scratch prefix cannot hold";
        const std::string prefix = GetParam().staged ? "/usr" : scratch.path();
        // With a scratch folder /tmp/x, the staged form has the prefix /usr and the root
        // /tmp/x/usr; the other has /tmp/x for both.
        root = GetParam().staged ? scratch.path() + prefix : prefix;
        program_result installed =
            run_program(CD64_CMAKE_COMMAND, {"--install", CD64_BUILD_DIR, "--prefix", prefix},
                        {{"DESTDIR", GetParam().staged ? scratch.path() : ""}});
        // A fatal failure in SetUp stops the test's body, so no check runs on a half-installed
        // tree.
        ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    }

    std::string at(const std::string& path) const { return root + "/" + path; }

    scratch_dir scratch;
    std::string root; // the prefix as it lies on disk
};

TEST_P(InstalledTree, HoldsExactlyTheProgramsTheirPagesAndTheDocumentation) {
    std::set<std::string> found;
    // The walk starts at the scratch folder, not at root, so that a file staged outside the prefix
    // is seen too: /tmp/x/etc/f beside the root /tmp/x/usr becomes "../etc/f", which no entry
    // matches.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch.path()))
        if (!entry.is_directory() || entry.is_symlink())
            found.insert(entry.path().lexically_relative(root).string());
    std::set<std::string> expected;
    for (const expected_entry& entry : expected_entries())
        expected.insert(entry.path);
    EXPECT_EQ(found, expected);
}

TEST_P(InstalledTree, ProgramsArePlainAndAnswerForThemselves) {
    for (const expected_entry& entry : expected_entries()) {
        if (entry.kind != entry_kind::program)
            continue;
        struct stat info {};
        // lstat does not follow links, so a link standing where a program should be fails the
        // check for a regular file.
        ASSERT_EQ(lstat(at(entry.path).c_str(), &info), 0) << entry.path;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << entry.path;
        // The mask drops the file type but keeps the set-user-ID, set-group-ID and sticky bits
        // beside the permissions, so each of them would show in the first digit.
        EXPECT_EQ(octal(info.st_mode & 07777), octal(program_mode)) << entry.path;
        // Size 0 asks only for the attribute's length, so no buffer is needed. A negative result
        // alone could be some other error; just ENODATA (no such attribute) and ENOTSUP (a file
        // system without them) count as none. errno is read at once, before another call can
        // change it.
        bool no_capability =
            getxattr(at(entry.path).c_str(), "security.capability", nullptr, 0) < 0 &&
            (errno == ENODATA || errno == ENOTSUP);
        EXPECT_TRUE(no_capability) << entry.path << " carries a file capability";
        // Started by its installed path, so a program that runs only from the build tree fails
        // here.
        program_result version = run_program(at(entry.path), {"--version"});
        EXPECT_EQ(version.status, 0) << entry.path;
        EXPECT_EQ(version.out, entry.expected) << entry.path;
    }
}

TEST_P(InstalledTree, PagesAndDocumentsAreCopiesAndTheLptPageLinksToTheCardPage) {
    for (const expected_entry& entry : expected_entries()) {
        struct stat info {};
        // A missing entry ends the test here, as info would hold nothing to check; the wrong modes
        // and contents below are reported and the loop goes on.
        ASSERT_EQ(lstat(at(entry.path).c_str(), &info), 0) << entry.path;
        if (entry.kind == entry_kind::data) {
            EXPECT_TRUE(S_ISREG(info.st_mode)) << entry.path;
            EXPECT_EQ(octal(info.st_mode & 07777), octal(data_mode)) << entry.path;
            EXPECT_EQ(read_file(at(entry.path)), read_file(entry.expected)) << entry.path;
        } else if (entry.kind == entry_kind::symlink) {
            // Fatal, because read_symlink throws on anything that is not a link.
            ASSERT_TRUE(S_ISLNK(info.st_mode)) << entry.path;
            // read_symlink gives the target as stored, without resolving it, so an absolute path
            // to the very same file would fail.
            EXPECT_EQ(fs::read_symlink(at(entry.path)).string(), entry.expected) << entry.path;
        }
    }
}

TEST_P(InstalledTree, ManFindsEachPageByTheProgramsName) {
    // Each title is the start of the page's name line as man renders it. cd64 and cd64-lpt share
    // one, since the second page is a link to the first.
    const std::pair<const char*, const char*> pages[] = {
        {"cd64", "cd64, cd64-lpt -- move ROMs"},
        {"cd64-lpt", "cd64, cd64-lpt -- move ROMs"},
        {"cd64-sim", "cd64-sim -- make, serve and show"},
        {"cd64-rom", "cd64-rom -- tell what an N64 image is"},
        {"cd64-save", "cd64-save -- move N64 saves between emulators"},
        {"cd64-backup", "cd64-backup -- back a cartridge and its saves up"},
    };
    for (const auto& [name, title] : pages) {
        // -M replaces man's search path with the installed folder, so a page already on the system
        // cannot answer in place of a missing one.
        program_result shown = run_man({"-M", at(man_dir), name});
        EXPECT_EQ(shown.status, 0) << name << ": " << shown.err;
        // Nothing may come on standard error either, so a page that man shows with a warning
        // fails.
        EXPECT_EQ(shown.err, "") << name;
        EXPECT_NE(shown.out.find(title), std::string::npos) << name << ":\n" << shown.out;
        // Every page carries "cd64" and the project's version, whichever program it describes.
        EXPECT_NE(shown.out.find("cd64 " CD64_VERSION), std::string::npos) << name;
    }
}

// Each test above runs once for each form, with an install of its own, as GoogleTest makes a new
// fixture for every test.
INSTANTIATE_TEST_SUITE_P(EveryForm, InstalledTree,
                         ::testing::Values(install_form{.name = "into_a_prefix", .staged = false},
                                           install_form{.name = "staged_under_destdir",
                                                        .staged = true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
