// SPDX-License-Identifier: GPL-3.0-or-later
#include "save_checks.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace {

// Supports the save tests with helpers that turn stat results into comparable values, list
// folders, set the simulated device up, build the exact texts cd64 should print and watch a
// running cd64 through /proc. The folder helpers build on one another: a sorted listing is
// filtered by prefix, and the search for an unverified copy demands one match from that filter.
// Device contents and faults are plain files in the session, so they have to be in place before
// the program is started.
file_identity identity_from(const struct stat& info) {
    return {.inode = info.st_ino,
            .links = info.st_nlink,
            .owner = info.st_uid,
            .group = info.st_gid,
            .mode = info.st_mode};
}

} // namespace

// GoogleTest calls this when a comparison fails. The mode is in octal, so a regular file of 0644
// reads 0100644; std::dec follows because std::oct would stay set on the stream.
void PrintTo(const file_identity& id, std::ostream* os) {
    *os << "{inode " << id.inode << ", " << id.links << " links, owner " << id.owner << ":"
        << id.group << ", mode 0" << std::oct << id.mode << std::dec << "}";
}

file_identity identity_of(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + path);
    return identity_from(info);
}

file_identity identity_of_link(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot lstat " + path);
    return identity_from(info);
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bytes device_sram(const program_session& sim, uint32_t seed, bool download_fails) {
    bytes sram = pattern_bytes(32768, seed);
    write_file(sim.device_file("sram.bin"), sram);
    if (download_fails)
        sim.faults("download-checksum-add 1\n");
    return sram;
}

void open_to_everyone(const std::string& dir) {
    namespace fs = std::filesystem;
    // Sticky, as the simulated CD64 asks of a folder others may write.
    fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
    // Symbolic links are passed over because fs::permissions follows them and would change
    // whatever they lead to.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_symlink())
            fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms(0666));
}

std::vector<std::string> files_starting(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& name : files_in(dir))
        if (name.rfind(prefix, 0) == 0)
            found.push_back(dir + "/" + name);
    return found;
}

std::string kept_unverified(const std::string& target, const std::string& kept) {
    return "\n" + target + " is not written; the bytes received, unverified, are kept in " + kept +
           "!\n";
}

std::string previous_kept(const std::string& target, const std::string& previous) {
    return "The old contents of " + target + " are kept in " + previous + ".\n";
}

std::string previous_not_kept(const std::string& target, const std::string& previous,
                              const std::string& why) {
    return "The old contents of " + target + " could not be kept in " + previous + " (" + why +
           ").\n";
}

std::string unverified_copy_of(const std::string& target) {
    std::filesystem::path path(target);
    // For box/game.sra this looks in box for names that begin with game.sra.unverified-. The
    // target needs a folder part, since an empty path cannot be listed.
    std::vector<std::string> kept =
        files_starting(path.parent_path().string(), path.filename().string() + ".unverified-");
    EXPECT_EQ(kept.size(), 1u) << "the copies of " << target;
    return kept.size() == 1 ? kept[0] : "";
}

std::string wait_for_temporary(const std::string& dir, long size, const background_program& p) {
    namespace fs = std::filesystem;
    std::string fds = "/proc/" + std::to_string(p.pid()) + "/fd";
    // Polls about once a millisecond, so a program that never gets that far yields an empty string
    // after a minute or more.
    for (int tries = 0; tries < 60000; ++tries) {
        // A descriptor may close between the listing and the reading of its link; with an error
        // code that gives an empty target, not an exception.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(fds, ignored)) {
            std::string target = fs::read_symlink(entry.path(), ignored).string();
            struct stat info;
            bool in_dir = target.rfind(dir + "/", 0) == 0 &&
                          target.find('/', dir.size() + 1) == std::string::npos;
            bool temporary = target.find("/.cd64-", dir.size()) != std::string::npos ||
                             target.ends_with(" (deleted)");
            // Size is taken through the descriptor's own link, which reaches the open file even
            // when it has no name left. Linux ends the link text of such a file with " (deleted)".
            if (in_dir && temporary && stat(entry.path().c_str(), &info) == 0 &&
                info.st_size >= size)
                return target;
        }
        // Signal 0 delivers nothing; it fails once the process is gone, which ends the wait early.
        if (kill(p.pid(), 0) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "";
}

void let_nobody_run(const program_session& sim) {
    open_to_everyone(sim.device_dir());
    chmod(sim.file("").c_str(), 0755);
}
