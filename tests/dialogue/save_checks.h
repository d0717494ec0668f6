// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a save test looks at besides the bytes: what a file is (its inode,
// links, owner, group and mode) and what a folder holds.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "program_session.h"

struct file_identity {
    uint64_t inode;
    uint64_t links;
    uint32_t owner;
    uint32_t group;
    uint32_t mode; // type and permission bits
    bool operator==(const file_identity&) const = default;
};

void PrintTo(const file_identity& id, std::ostream* os);

// Of the file a name leads to (links followed), or of the name itself.
file_identity identity_of(const std::string& path);
file_identity identity_of_link(const std::string& path);

// The names in a folder, dot files included, sorted.
std::vector<std::string> files_in(const std::string& dir);

// Gives the device an SRAM of pattern_bytes(32768, seed) and returns it; a
// download that is to fail gets a checksum one off.
bytes device_sram(const program_session& sim, uint32_t seed, bool download_fails);

// Lets user 65534 read and write a folder tree a root test made.
void open_to_everyone(const std::string& dir);

// Lets user 65534 run cd64 in the session: the device's folder opened to
// everyone, the scratch folder searchable (but not writable) by all.
void let_nobody_run(const program_session& sim);

// The names in dir that begin with prefix, each with dir before it, sorted.
std::vector<std::string> files_starting(const std::string& dir, const std::string& prefix);

// What cd64 prints, at its end, for a failed download whose bytes all came
// and are kept at kept (kept beside target unless the folder refuses it).
std::string kept_unverified(const std::string& target, const std::string& kept);

// What cd64 says after "Done!" when a save replaced a file of other bytes:
// its old contents are kept at previous, or could not be (why).
std::string previous_kept(const std::string& target, const std::string& previous);
std::string previous_not_kept(const std::string& target, const std::string& previous,
                              const std::string& why);

// The one file beside target that holds its unverified bytes; fails the test
// (and returns "") unless there is exactly one.
std::string unverified_copy_of(const std::string& target);

// The program's temporary in dir (a file it holds open there, with or
// without a name) once it holds at least `size` bytes; empty when the
// program ended first.
std::string wait_for_temporary(const std::string& dir, long size, const background_program& p);
