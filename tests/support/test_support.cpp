// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs programs as child processes and gives tests their files and byte patterns. The
// background_program constructor forks and executes the program with its output on two pipes;
// wait() reads both to the end, reaps the child and sets pid_ to -1, which turns signal() and the
// destructor into no-ops. wait() must therefore be called once at most. run_program does both
// steps in one go.
extern char** environ;

namespace {

// Both pipes are polled together: reading one to its end first could leave the child blocked on
// the other when that fills up.
std::string drain_pipes(int out_fd, int err_fd, std::string& err) {
    std::string out;
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as readable so that the read of 0 bytes gets its chance to close
            // the descriptor; poll then skips the -1 put in its place.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    return out;
}

} // namespace

background_program::background_program(const std::string& program,
                                       const std::vector<std::string>& args, const environment& env,
                                       const run_limits& limits) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        // The '=' check keeps a replacement for HOME from also removing HOMEDIR; it is reached
        // only if the name matched, so the index is within the string or on its end.
        for (const auto& [name, value] : env)
            if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=')
                replaced = true;
        if (!replaced)
            env_strings.emplace_back(*e);
    }
    for (const auto& [name, value] : env)
        env_strings.push_back(name + "=" + value);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (limits.file_size_limit >= 0) {
            // A write past the limit then fails with EFBIG, as on a full disk.
            if (!limits.file_size_signal)
                std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(limits.file_size_limit),
                         static_cast<rlim_t>(limits.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.no_core_dump) {
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
        }
        // An ignored SIGPIPE inherited from the parent would outlive execve; with the default
        // action a write to the unread pipe ends the program.
        if (limits.output_unread)
            std::signal(SIGPIPE, SIG_DFL);
        // The group goes first, since after setuid there is no right left to change it.
        if (limits.as_nobody && getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        if (!limits.output_file.empty()) {
            int out = open(limits.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, 1) < 0)
                _exit(125);
        }
        // Closed last, so that standard descriptors set up above can be taken away too.
        for (int fd : limits.closed_fds)
            close(fd);
        execve(program.c_str(), argv.data(), envp.data());
        // _exit skips the parent's exit handlers and buffered output, which fork copied.
        _exit(127);
    }
    // While the parent holds a write end, drain_pipes would never see the end of the output.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // With the read end gone, the program's writes meet a pipe without a reader; /dev/null gives
    // wait() something that ends at once.
    if (limits.output_unread) {
        close(out_pipe[0]);
        out_pipe[0] = open("/dev/null", O_RDONLY);
    }
    pid_ = pid;
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
}

background_program::~background_program() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        wait();
    }
}

void background_program::signal(int signal_number) const {
    if (pid_ > 0)
        kill(pid_, signal_number);
}

program_result background_program::wait() {
    program_result result{};
    // Drained before waitpid, as a child blocked on a full pipe would never exit.
    result.out = drain_pipes(out_fd_, err_fd_, result.err);
    int wstatus = 0;
    while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A signal is reported as 128 plus its number: SIGKILL, 9, gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const environment& env, const run_limits& limits) {
    return background_program(program, args, env, limits).wait();
}

const std::string& cd64_path() {
    static const std::string path = CD64_BINARY;
    return path;
}

const std::string& cd64_sim_path() {
    static const std::string path = CD64_SIM_BINARY;
    return path;
}

const std::string& cd64_rom_path() {
    static const std::string path = CD64_ROM_BINARY;
    return path;
}

const std::string& cd64_save_path() {
    static const std::string path = CD64_SAVE_BINARY;
    return path;
}

scratch_dir::scratch_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cd64-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

scratch_dir::~scratch_dir() {
    // With an error_code passed in, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bytes read_file(const std::string& path) {
    bytes content;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot read " + path);
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        content.insert(content.end(), buffer, buffer + n);
    std::fclose(f);
    return content;
}

std::string read_text(const std::string& path) {
    bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

void write_file(const std::string& path, const bytes& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f ||
        (!content.empty() && std::fwrite(content.data(), 1, content.size(), f) != content.size()))
        throw std::runtime_error("cannot write " + path);
    std::fclose(f);
}

void write_text(const std::string& path, const std::string& content) {
    write_file(path, bytes(content.begin(), content.end()));
}

bool file_exists(const std::string& path) {
    return std::filesystem::exists(path);
}

bool wait_for_path(const std::string& path) {
    // 500 tries 10 ms apart: gives up after about five seconds.
    for (int i = 0; i < 500; ++i) {
        if (file_exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bytes pattern_bytes(size_t count, uint32_t seed) {
    bytes b(count);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        // Bits 16-23 are taken because the lowest bits of such a generator repeat after short
        // periods. A shorter request with the same seed is a prefix of a longer one.
        b[i] = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

std::vector<std::string> markdown_table_rows(const std::string& path, const std::string& heading) {
    std::istringstream text(read_text(path));
    std::vector<std::string> rows;
    bool in_table = false;
    for (std::string line; std::getline(text, line);) {
        // The heading has to match a whole line, and the table has to follow at once: a blank line
        // in between ends the search with no rows.
        if (line == heading) {
            in_table = true;
            continue;
        }
        if (!in_table || line.rfind("|---", 0) == 0)
            continue;
        if (line.empty() || line[0] != '|')
            break;
        rows.push_back(line);
    }
    return rows;
}
