// SPDX-License-Identifier: GPL-3.0-or-later
// The layers as HACKING.md's table has them: every #include "..." of a
// source file names its own folder's headers or one its row allows, every
// source folder has a row, and each CMakeLists.txt builds only sources of
// its own folder (and of subfolders without a CMakeLists.txt of their own).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path source_root = CD64_SOURCE_DIR;

const char* const folders_heading = "| folder | library | what it holds | may include |";

// What a row of the table says: its folders, and what else they may include.
struct layer_row {
    std::vector<std::string> folders; // "src/job/"
    std::vector<std::string> allowed; // "src/link/" (a folder) or "src/job/job_state.h"
    bool anything = false;
};

// The `...` spans of a cell.
std::vector<std::string> backticked(const std::string& cell) {
    std::vector<std::string> spans;
    for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
        size_t end = cell.find('`', at + 1);
        if (end == std::string::npos)
            break;
        spans.push_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return spans;
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> found;
    std::istringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');)
        found.push_back(cell);
    return found;
}

std::vector<layer_row> layer_table() {
    std::vector<layer_row> rows;
    for (const std::string& line :
         markdown_table_rows((source_root / "HACKING.md").string(), folders_heading)) {
        std::vector<std::string> row_cells = cells(line);
        if (row_cells.size() < 4)
            continue;
        layer_row row{.folders = backticked(row_cells[0]), .allowed = {}, .anything = false};
        for (const std::string& span : backticked(row_cells[3]))
            if (span.find('/') != std::string::npos)
                row.allowed.push_back(span);
        row.anything = row_cells[3].find("anything") != std::string::npos;
        rows.push_back(row);
    }
    return rows;
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The row of the longest folder that holds path (relative to the top).
const layer_row* row_of(const std::vector<layer_row>& rows, const std::string& path,
                        std::string* folder) {
    const layer_row* best = nullptr;
    size_t longest = 0;
    for (const layer_row& row : rows)
        for (const std::string& f : row.folders)
            if (starts_with(path, f) && f.size() > longest) {
                best = &row;
                longest = f.size();
                *folder = f;
            }
    return best;
}

bool is_source(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".cc";
}

// Folders that hold no sources of the project: builds (wherever CMake made
// one), the fuzzer's work, the package's.
bool outside_the_sources(const std::string& relative) {
    return starts_with(relative, "build") || starts_with(relative, ".") ||
           starts_with(relative, "fuzz/work") || starts_with(relative, "debian/") ||
           fs::exists(source_root / relative / "CMakeCache.txt");
}

std::vector<std::string> project_files(bool (*wanted)(const fs::path&)) {
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(source_root);
         it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = fs::relative(it->path(), source_root).generic_string();
        if (it->is_directory() && outside_the_sources(relative)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && wanted(it->path()))
            found.push_back(relative);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Where "name" included from the file at relative lies: beside it, under
// src/, or under the top; empty when it is none of these.
std::string resolve_include(const std::string& relative, const std::string& name) {
    const fs::path beside = fs::path(relative).parent_path() / name;
    for (const fs::path& candidate : {beside, fs::path("src") / name, fs::path(name)})
        if (fs::is_regular_file(source_root / candidate))
            return candidate.lexically_normal().generic_string();
    return "";
}

bool allowed(const layer_row& row, const std::string& folder, const std::string& target) {
    if (starts_with(target, folder))
        return true;
    for (const std::string& a : row.allowed)
        if (a.back() == '/' ? starts_with(target, a) : target == a)
            return true;
    return false;
}

TEST(Layers, TheTableNamesTheFoldersOfTheCore) {
    std::vector<layer_row> rows = layer_table();
    std::string folder;
    for (const char* path : {"src/job/run_job.cpp", "src/platform/port_io.h", "n64/byte_order.h",
                             "sim/sim_device.h", "rom/rom_facts.h"})
        EXPECT_NE(row_of(rows, path, &folder), nullptr) << path;
}

TEST(Layers, EveryIncludeIsOfTheFileItsRowAllows) {
    const std::vector<layer_row> rows = layer_table();
    const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> wrong;
    for (const std::string& file : project_files(is_source)) {
        std::string folder;
        const layer_row* row = row_of(rows, file, &folder);
        if (!row) {
            wrong.push_back(file + ": its folder has no row in HACKING.md's table");
            continue;
        }
        if (row->anything)
            continue;
        std::ifstream in(source_root / file);
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            std::smatch match;
            if (!std::regex_search(line, match, include_line))
                continue;
            std::string target = resolve_include(file, match[1]);
            if (target.empty())
                wrong.push_back(file + ":" + std::to_string(number) + ": includes \"" +
                                match[1].str() + "\", which is no file of the project");
            else if (!allowed(*row, folder, target))
                wrong.push_back(file + ":" + std::to_string(number) + ": includes " + target +
                                ", which the row of " + folder + " does not allow");
        }
    }
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

bool is_cmake_lists(const fs::path& path) {
    return path.filename() == "CMakeLists.txt";
}

// The folder, relative to the top, of the nearest CMakeLists.txt at or
// above the folder of path.
std::string nearest_cmake_folder(fs::path folder) {
    while (!folder.empty() && !fs::exists(source_root / folder / "CMakeLists.txt"))
        folder = folder.parent_path();
    return folder.generic_string();
}

TEST(Layers, EachCMakeListsBuildsTheSourcesOfItsOwnFolder) {
    const std::regex source_name(R"(([A-Za-z0-9_${}./-]+\.(cpp|cc|c))\b)");
    std::vector<std::string> wrong;
    for (const std::string& lists : project_files(is_cmake_lists)) {
        const fs::path folder = fs::path(lists).parent_path();
        std::string text = read_text((source_root / lists).string());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), source_name);
             it != std::sregex_iterator(); ++it) {
            std::string name = (*it)[1];
            for (const auto& [variable, value] :
                 {std::pair<std::string, std::string>{"${CMAKE_CURRENT_SOURCE_DIR}",
                                                      folder.generic_string()},
                  {"${PROJECT_SOURCE_DIR}", ""},
                  {"${CMAKE_SOURCE_DIR}", ""}}) {
                if (starts_with(name, variable))
                    name = value + name.substr(variable.size());
            }
            if (name.find("${") != std::string::npos)
                continue; // a name of the function's arguments, checked where it is given
            if (!name.empty() && name[0] == '/')
                name = name.substr(1);
            fs::path source = (starts_with((*it)[1].str(), "${") ? fs::path(name) : folder / name)
                                  .lexically_normal();
            if (!fs::exists(source_root / source))
                continue; // a file the build makes
            std::string owner = nearest_cmake_folder(source.parent_path());
            if (owner != folder.generic_string())
                wrong.push_back(lists + " builds " + source.generic_string() + ", which is " +
                                (owner.empty() ? std::string("the top's") : owner + "'s"));
        }
    }
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

} // namespace
