// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_scratch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Keeps one scratch folder per process, its path held here and empty until scratch_folder first
// makes it. scratch_path builds names inside it, and the byte and folder helpers work on whatever
// path they are given. Removal is registered with atexit when the folder is made, so a normal exit
// deletes it, while the abort in property_broken leaves it behind.
std::string made_folder;

void remove_made_folder() {
    if (!made_folder.empty())
        remove_tree(made_folder, true);
}

} // namespace

const std::string& scratch_folder() {
    if (made_folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so pattern then
        // holds the real path.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cd64-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            property_broken("scratch", "cannot make a scratch folder from " + pattern);
        made_folder = pattern;
        std::atexit(remove_made_folder);
    }
    return made_folder;
}

std::string scratch_path(const std::string& name) {
    return scratch_folder() + "/" + name;
}

void write_bytes(const std::string& path, const byte_string& data) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    // Stream errors stick, so this one test also catches a failed open or write above.
    if (!file.flush())
        property_broken("scratch", "cannot write " + path);
}

bool read_bytes(const std::string& path, byte_string& data) {
    // In blocks: a byte at a time through a stream iterator, traced by the
    // fuzzer's coverage, took a sixth of an execution.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    data.clear();
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        data.insert(data.end(), block, block + got);
    // fread returns 0 both at the end and on an error, and only ferror tells them apart. After an
    // error, data keeps the bytes read before it.
    bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code overload, a folder that cannot be opened gives an empty list, not an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void remove_tree(const std::string& path, bool folder_too) {
    std::error_code error;
    if (folder_too) {
        std::filesystem::remove_all(path, error);
        return;
    }
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        std::filesystem::remove_all(entry.path(), error);
}

void property_broken(const char* target, const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s: %s\n", target, what.c_str());
    std::abort();
}
