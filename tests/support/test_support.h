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
    bool as_nobody = false;    // drop to user and group 65534 first (when root)
};

// Runs program with args (argument 0 is added), the current environment
// plus env, standard input empty. Waits for it to end.
program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const environment& env = {}, const run_limits& limits = {});

// Runs program with one argument and its standard output closed, as when
// whoever was to read it has gone.
program_result run_with_stdout_closed(const std::string& program, const std::string& argument);

// The cd64 and cd64-sim executables of this build.
const std::string& cd64_path();
const std::string& cd64_sim_path();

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

// Deterministic filler: byte i of a pattern seeded by seed.
bytes pattern_bytes(size_t count, uint32_t seed = 1);
