// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

// Runs the built cd64-backup in surroundings that belong to one test. make_device prepares the
// simulated CD64, run_backup starts the program with the environment that backup_environment
// completes, and the two listing functions show what a run left in the library. The binary's path
// is set by the build.
const std::string& cd64_backup_path() {
    static const std::string path = CD64_BACKUP_BINARY;
    return path;
}

// The image must be written first, because cd64-sim init reads it from --cart. A failed init is
// recorded but does not stop the caller.
std::string make_device(const scratch_dir& dir, const bytes& rom) {
    write_file(dir / "cartridge.z64", rom);
    std::string device = dir / "device";
    program_result made =
        run_program(cd64_sim_path(), {"init", device, "--cart", dir / "cartridge.z64"});
    EXPECT_EQ(made.status, 0) << made.err;
    return device;
}

// Adds only the keys that the caller left out, so a test's own value is kept. This keeps the
// user's real home, cd64.ini and catalogue out of the run.
environment backup_environment(const scratch_dir& dir, environment env) {
    auto named = [&](const char* key) {
        return std::any_of(env.begin(), env.end(), [&](const auto& kv) { return kv.first == key; });
    };
    std::filesystem::create_directories(dir / "home");
    if (!named("HOME"))
        env.push_back({"HOME", dir / "home"});
    if (!named("XDG_CONFIG_HOME"))
        env.push_back({"XDG_CONFIG_HOME", dir / "config"});
    if (!named("CD64_ROM_CATALOG"))
        env.push_back({"CD64_ROM_CATALOG", dir / "no-catalogue.ini"});
    return env;
}

program_result run_backup(const scratch_dir& dir, const std::vector<std::string>& args,
                          environment env) {
    return run_program(cd64_backup_path(), args, backup_environment(dir, std::move(env)));
}

// A folder that does not exist gives an empty list instead of an exception. The names are sorted
// because a directory is read in no fixed order.
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> game_folders_in(const std::string& library) {
    std::vector<std::string> names;
    for (const auto& name : files_in(library))
        if (name.front() != '.' && std::filesystem::is_directory(library + "/" + name))
            names.push_back(name);
    return names;
}

// Sleeps until 5 ms past the next full second: from 12.300 to 13.005.
void wait_for_next_second() {
    auto now = std::chrono::system_clock::now();
    auto next = std::chrono::ceil<std::chrono::seconds>(now);
    std::this_thread::sleep_until(next + std::chrono::milliseconds(5));
}
