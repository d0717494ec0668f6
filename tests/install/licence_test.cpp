// SPDX-License-Identifier: GPL-3.0-or-later
// Every source file says under which licence it is passed on, in its first
// lines, as Debian's copyright file and the README say for the whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* SPDX_LINE = "SPDX-License-Identifier: GPL-3.0-or-later";

// The folders that hold the project's code, as the README's layout names
// them; a build folder, the Git store and the fuzzers' inputs are none.
const char* const CODE_FOLDERS[] = {"src",  "n64",   "rom",   "sim",        "save",    "backup",
                                    "tests", "bench", "fuzz", "completion", "scripts", "cmake",
                                    "man",  "debian", ".ci"};

bool is_source(const fs::path& path) {
    std::string name = path.filename().string(), extension = path.extension().string();
    if (name == "CMakeLists.txt" || name == "rules" || name == "run")
        return true;
    if (path.parent_path().filename() == "man" && extension == ".in")
        return true;
    for (const char* source : {".cpp", ".h", ".sh", ".py", ".bash", ".cmake"})
        if (extension == source)
            return true;
    return false;
}

bool names_the_licence(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    for (int i = 0; i < 3 && std::getline(in, line); ++i)
        if (line.find(SPDX_LINE) != std::string::npos)
            return true;
    return false;
}

TEST(Licence, EverySourceFileNamesItInItsFirstLines) {
    fs::path top = CD64_SOURCE_DIR;
    std::vector<std::string> silent;
    size_t looked_at = 0;
    for (const char* folder : CODE_FOLDERS) {
        if (!fs::exists(top / folder))
            continue;
        for (auto it = fs::recursive_directory_iterator(top / folder);
             it != fs::recursive_directory_iterator(); ++it) {
            std::string relative = fs::relative(it->path(), top).string();
            if (it->is_directory() &&
                (relative == "fuzz/corpus" || relative == "fuzz/regressions")) {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file() || !is_source(it->path()))
                continue;
            ++looked_at;
            if (!names_the_licence(it->path()))
                silent.push_back(relative);
        }
    }
    if (names_the_licence(top / "CMakeLists.txt"))
        ++looked_at;
    else
        silent.push_back("CMakeLists.txt");
    EXPECT_GT(looked_at, 100u) << "the folders were not found under " << top;
    std::string list;
    for (const std::string& name : silent)
        list += "  " + name + "\n";
    EXPECT_TRUE(silent.empty()) << "these do not name the licence (" << SPDX_LINE << "):\n"
                                << list;
}

} // namespace
