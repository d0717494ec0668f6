// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal_program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

terminal_program::terminal_program(const std::string& program, const std::vector<std::string>& args,
                                   const environment& env, unsigned short columns) {
    // With columns at 0 no size is passed to forkpty, so the program meets a terminal whose width
    // is not known.
    winsize size{.ws_row = 24, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
    pid_ = forkpty(&master_, nullptr, nullptr, columns ? &size : nullptr);
    if (pid_ < 0) {
        // The reason is kept as output, and wait() later returns it with status -1.
        out_ = std::string("forkpty: ") + std::strerror(errno);
        return;
    }
    if (pid_ == 0) {
        // Raw mode keeps the terminal from turning each newline into carriage return and newline,
        // so tests see the bytes as printed. ISIG is put back so that a typed Ctrl-C still raises
        // SIGINT. This comes before execv so that it holds from the program's first output.
        termios raw{};
        tcgetattr(STDOUT_FILENO, &raw);
        cfmakeraw(&raw);
        raw.c_lflag |= ISIG;
        tcsetattr(STDOUT_FILENO, TCSANOW, &raw);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from
        // the test process; 127 is the shell's status for a command that cannot be run.
        _exit(127);
    }
}

terminal_program::~terminal_program() {
    // Once wait() has reaped the child its pid may belong to another process, so it must not be
    // signalled again.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
        close(master_);
}

terminal_program::read_outcome terminal_program::read_some(int milliseconds) {
    pollfd ready{.fd = master_, .events = POLLIN, .revents = 0};
    int got = poll(&ready, 1, milliseconds);
    if (got == 0 || (got < 0 && errno == EINTR))
        return read_outcome::quiet;
    if (got < 0)
        return read_outcome::closed;
    char chunk[4096];
    ssize_t n = read(master_, chunk, sizeof chunk);
    if (n > 0) {
        out_.append(chunk, static_cast<size_t>(n));
        return read_outcome::data;
    }
    // Linux reports EIO here when the program's side is closed, and that counts as the end, not as
    // an error.
    return n < 0 && errno == EINTR ? read_outcome::quiet : read_outcome::closed;
}

bool terminal_program::read_until(const std::string& want, size_t from) {
    // With no output arriving, 3000 waits of 10 ms give up after about 30 seconds.
    for (int tries = 0; tries < 3000; ++tries) {
        if (out_.find(want, from) != std::string::npos)
            return true;
        if (read_some(10) == read_outcome::closed)
            break;
    }
    // Looks once more, since the last read may have completed the text.
    return out_.find(want, from) != std::string::npos;
}

void terminal_program::type(const std::string& text) const {
    ssize_t wrote = write(master_, text.data(), text.size());
    (void)wrote;
}

program_result terminal_program::wait() {
    if (pid_ < 0)
        return {.status = -1, .out = out_, .err = ""};
    // To the end of what it prints (EIO once its side is closed); a program
    // quiet for a minute is taken to hang, and killed.
    for (read_outcome got; (got = read_some(60000)) != read_outcome::closed;)
        if (got == read_outcome::quiet) {
            kill(pid_, SIGKILL);
            break;
        }
    int status = 0;
    // Comes after the draining, because a program blocked on a full terminal buffer would never
    // exit.
    waitpid(pid_, &status, 0);
    ended_ = true;
    // A death by signal is reported as a shell does: SIGKILL, 9, gives 137. The error text stays
    // empty, as both streams share the terminal.
    return {.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            .out = out_,
            .err = ""};
}

program_result run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                               const environment& env, unsigned short columns) {
    terminal_program run(program, args, env, columns);
    return run.wait();
}
