// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests share: running the real programs as a user would, and
// scratch folders and files for them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct program_result {
    int status; // exit status; 128 + signal number when killed by a signal
    std::string out;
    std::string err;
};

using environment = std::vector<std::pair<std::string, std::string>>;

// How the child is started, beyond its arguments and environment.
struct run_limits {
    long file_size_limit = -1; // bytes a file may grow to (RLIMIT_FSIZE), -1 for none
    // With a file size limit: leave SIGXFSZ at its default, as a shell's
    // ulimit -f does, instead of ignoring it.
    bool file_size_signal = false;
    bool as_nobody = false;      // drop to user and group 65534 first (when root)
    std::vector<int> closed_fds; // standard descriptors handed over closed
    bool no_core_dump = false;   // RLIMIT_CORE 0: a SIGQUIT leaves no core file behind
    bool output_unread = false;  // standard output is a pipe whose reader has gone
    std::string output_file;     // standard output goes to this file (or device) instead
};

// Runs program with args (argument 0 is added), the current environment
// plus env, standard input empty. Waits for it to end.
program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const environment& env = {}, const run_limits& limits = {});

// A program started as run_program starts it, without waiting: a test can
// signal it mid-run. What it prints is collected by wait, so it should
// print less than a pipe holds (64 KiB) before then. A program still
// running when this goes away is killed.
class background_program {
  public:
    background_program(const std::string& program, const std::vector<std::string>& args,
                       const environment& env = {}, const run_limits& limits = {});
    ~background_program();
    background_program(const background_program&) = delete;
    background_program& operator=(const background_program&) = delete;
    int pid() const { return pid_; }
    // Sends signal_number to the program.
    void signal(int signal_number) const;
    // Waits for it to end and returns what it printed and its status.
    program_result wait();

  private:
    int pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
};

// The cd64 and cd64-sim executables of this build.
const std::string& cd64_path();
const std::string& cd64_sim_path();
const std::string& cd64_rom_path();
const std::string& cd64_save_path();

// A fresh, empty folder, removed with everything in it when the test ends.
class scratch_dir {
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

using bytes = std::vector<uint8_t>;

bytes read_file(const std::string& path);
std::string read_text(const std::string& path);
void write_file(const std::string& path, const bytes& content);
void write_text(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);

// Waits, up to 5 s, for path to appear (a server's socket, once it listens).
// Returns whether it did.
bool wait_for_path(const std::string& path);

// The rows of the Markdown table in the file at path whose heading line is
// heading, as written there (the separator line left out); empty when there
// is no such table.
std::vector<std::string> markdown_table_rows(const std::string& path, const std::string& heading);

// Deterministic filler: byte i of a pattern seeded by seed.
bytes pattern_bytes(size_t count, uint32_t seed = 1);
