// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/child_process_link.h"

#include "rom/save_advice.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs an external transfer tool as a child process and turns its exit status and output into
// true, or false with a reason. find_link_program picks the executable and make_child_process_link
// wraps it; the link's public methods build the tool's switches and hand them to run. run forks,
// executes the tool, drains its merged output through a pipe and waits for it, so the caller
// blocks until the transfer ends. As output arrives, forward passes selected pieces on, while the
// whole text is kept so that last_lines can quote its end after a failure.
extern char** environ;

namespace {

// The tool's switches that restore each place, as its usage text names
// them; those that back one up are cd64-rom's advice's (save_switch).
const char* write_switch(const save_place& place) {
    // A Controller Pak has no fixed switch, as its number is part of the text, so write_save must
    // handle that kind before it calls here: the null pointer returned for it cannot become a
    // std::string.
    switch (place.kind) {
    case n64_save_kind::eeprom_4k:
    case n64_save_kind::eeprom_16k:
        return "-loadeep";
    case n64_save_kind::sram_256k:
    case n64_save_kind::sram_768k:
        return "-loadsram";
    case n64_save_kind::flash_1m:
        return "-loadflash";
    case n64_save_kind::controller_pak:
        return nullptr;
    }
    return nullptr;
}

// The pak number goes in unchanged: "-savemem" with pak 2 gives "-savemem2".
std::string pak_switch(const char* stem, int pak) {
    return std::string(stem) + std::to_string(pak);
}

bool executable_file(const std::string& path) {
    // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
    // because a folder with search permission also passes access with X_OK.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string own_folder() {
    // An empty result means the folder is unknown, and find_link_program then goes straight to
    // PATH.
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so the string is built from the length it returned.
    std::string self(buffer.data(), static_cast<size_t>(n));
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

// The last lines of what the tool said, for a failure's message.
std::string last_lines(const std::string& output) {
    // Carriage returns become line breaks, so that each progress piece counts as a line of its
    // own.
    std::string text;
    for (char c : output)
        text += c == '\r' ? '\n' : c;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // Walks back from the end to the third line break. "a\nb\nc\nd\n" loses its final break, the
    // walk stops at the break before b, and the result is "b / c / d". With fewer than three
    // breaks the whole text is used.
    size_t start = text.size();
    for (int lines = 0; start > 0 && lines < 3;) {
        --start;
        if (text[start] == '\n')
            ++lines;
    }
    std::string tail = text.substr(start);
    while (!tail.empty() && tail.front() == '\n')
        tail.erase(tail.begin());
    std::string out;
    for (char c : tail)
        if (c == '\n') {
            // A run of line breaks gives one separator, because the first one already left a space
            // at the end of out.
            if (!out.empty() && out.back() != ' ')
                out += " / ";
        } else {
            out += c;
        }
    return out;
}

class child_process_link : public backup_link {
  public:
    child_process_link(std::string program, child_process_settings settings)
        : program_(std::move(program)), settings_(settings) {}

    bool dump_cartridge(const std::string& path, std::string& why) override {
        return run({"-dumpcart", path}, why);
    }

    bool read_save(const save_place& place, const std::string& path, std::string& why) override {
        // The pak's switch is built from its number, so it cannot come from the lookup by kind
        // that serves the other places.
        if (place.kind == n64_save_kind::controller_pak)
            return run({pak_switch("-savemem", place.pak), path}, why);
        return run({save_switch(place.kind), path}, why);
    }

    bool write_save(const save_place& place, const std::string& path, std::string& why) override {
        if (place.kind == n64_save_kind::controller_pak)
            return run({pak_switch("-loadmem", place.pak), path}, why);
        return run({write_switch(place), path}, why);
    }

    std::string name() const override { return link_kind_name(settings_.link); }

  private:
    bool run(std::vector<std::string> args, std::string& why) {
        // The first argument is the program's own path, as is usual for argv[0]; the port switch
        // comes before the transfer's own switches.
        std::vector<std::string> argv_text = {program_};
        if (settings_.port) {
            char text[16];
            // The port is written in hexadecimal without a prefix: 0x300 becomes "-p300".
            std::snprintf(text, sizeof text, "-p%x", *settings_.port);
            argv_text.push_back(text);
        }
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        // These pointers look into the strings of argv_text, which must therefore not be changed
        // or resized before execve.
        std::vector<char*> argv;
        for (auto& a : argv_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int pipe_fds[2];
        // Close-on-exec drops both original pipe ends when the tool starts. The copies that dup2
        // makes on descriptors 1 and 2 do not inherit the flag and stay open.
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
            why = std::string("cannot start ") + program_ + ": " + std::strerror(errno);
            return false;
        }
        // Taken before the fork, so the child can compare it with the parent it finds.
        pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid < 0) {
            why = std::string("cannot start ") + program_ + ": " + std::strerror(errno);
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
            return false;
        }
        if (pid == 0) {
            // A transfer outliving a backup that was killed would write into
            // the library's scratch folder with nobody left to judge it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent died before prctl took effect, no death signal will come. The child
            // then has another parent and gives up here.
            if (::getppid() != parent)
                ::_exit(127);
            // With /dev/null as its input the tool meets end of file at once instead of reading
            // from the terminal.
            int null_in = ::open("/dev/null", O_RDONLY);
            if (null_in >= 0)
                ::dup2(null_in, 0);
            ::dup2(pipe_fds[1], 1);
            ::dup2(pipe_fds[1], 2);
            ::execve(program_.c_str(), argv.data(), environ);
            // Reached only when execve failed. The message goes into the pipe, so the parent reads
            // it like the tool's own output and quotes it beside status 127. _exit leaves without
            // flushing stdio buffers copied from the parent.
            const char* text = "cannot run the transfer tool: ";
            ssize_t ignored = ::write(2, text, std::strlen(text));
            const char* reason = std::strerror(errno);
            ignored = ::write(2, reason, std::strlen(reason));
            (void)ignored;
            ::_exit(127);
        }
        ::close(pipe_fds[1]);
        std::string output;
        char buffer[4096];
        // End of file comes once no process holds a write end, which is why the parent closed its
        // own copy first. Reading to the end before waiting also keeps a talkative tool from
        // blocking on a full pipe while the parent waits for it.
        for (;;) {
            ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            output.append(buffer, static_cast<size_t>(n));
            forward(buffer, static_cast<size_t>(n));
        }
        ::close(pipe_fds[0]);
        int status = 0;
        // A signal handled by this process can interrupt the wait; it is repeated so that the
        // child is reaped and status is filled in.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Clears the progress from the terminal line before a result is told, and resets the flag
        // for the object's next transfer.
        if (settings_.show_progress && progress_shown_) {
            ssize_t ignored = ::write(1, "\r     \r", 7);
            (void)ignored;
            progress_shown_ = false;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return true;
        std::string said = last_lines(output);
        // WEXITSTATUS has a meaning only for a normal exit, so an end by signal is told apart
        // first.
        if (WIFSIGNALED(status))
            why = program_ + " was ended by signal " + std::to_string(WTERMSIG(status));
        else
            why = program_ + " failed (status " + std::to_string(WEXITSTATUS(status)) + ")";
        if (!said.empty())
            why += ": " + said;
        return false;
    }

    // The tool's progress into a pipe is "NN%" and a carriage return: those
    // pieces go on to a terminal. Its line about a handshake the device does
    // not answer goes on wherever the steps go: without it a backup would
    // wait in silence. The rest of its talk is told only when it fails.
    void forward(const char* data, size_t count) {
        static constexpr std::string_view waiting = "Still waiting";
        // A read may end in the middle of a line, so the text is judged one character at a time
        // and pending_ keeps the unfinished piece for the next call.
        for (size_t i = 0; i < count; ++i) {
            char c = data[i];
            // Once the piece begins with the notice's words it is collected up to its line feed,
            // and a carriage return inside it no longer discards it. Text past 4096 characters is
            // dropped.
            if (pending_.size() >= waiting.size() &&
                std::string_view(pending_).substr(0, waiting.size()) == waiting) {
                if (c == '\n') {
                    std::string line = pending_ + "\n";
                    ssize_t ignored = ::write(settings_.notice_fd, line.data(), line.size());
                    (void)ignored;
                    pending_.clear();
                } else if (pending_.size() < 4096) {
                    pending_ += c;
                }
                continue;
            }
            if (c == '\r') {
                // "45%" followed by a carriage return is shown as two spaces, "45%" and a carriage
                // return, so the next percentage overwrites it.
                if (settings_.show_progress && !pending_.empty() && pending_.back() == '%') {
                    std::string line = "  " + pending_ + "\r";
                    ssize_t ignored = ::write(1, line.data(), line.size());
                    (void)ignored;
                    progress_shown_ = true;
                }
                pending_.clear();
            } else if (c == '\n') {
                pending_.clear();
            } else if (pending_.size() < 64) {
                // 64 characters are enough for a percentage and for the 13 that identify the
                // notice; the rest of a longer line is dropped until its break.
                pending_ += c;
            }
        }
    }

    std::string program_;
    child_process_settings settings_;
    // The text since the last line break, kept between calls of forward.
    std::string pending_;
    // True while a percentage stands on the terminal line; run clears both.
    bool progress_shown_ = false;
};

} // namespace

const char* link_program_name(backup_link_kind link) {
    switch (link) {
    case backup_link_kind::card:
        return "cd64";
    case backup_link_kind::lpt:
        return "cd64-lpt";
    }
    // Reached only by a value outside the enumerators, which is treated as the card.
    return "cd64";
}

const char* link_kind_name(backup_link_kind link) {
    switch (link) {
    case backup_link_kind::card:
        return "card";
    case backup_link_kind::lpt:
        return "lpt";
    }
    return "card";
}

// The first match wins: this executable's folder, then the build's src folder, then PATH in its
// order.
std::string find_link_program(backup_link_kind link, std::string& why) {
    std::string name = link_program_name(link);
    std::string folder = own_folder();
    if (!folder.empty()) {
        std::vector<std::string> candidates = {folder + "/" + name};
        // In a build folder cd64-backup is in backup/ and the tools in src/;
        // an installed one never looks outside its own folder and PATH.
        if (folder.size() > 7 && folder.compare(folder.size() - 7, 7, "/backup") == 0)
            candidates.push_back(folder.substr(0, folder.size() - 7) + "/src/" + name);
        for (const std::string& candidate : candidates)
            if (executable_file(candidate))
                return candidate;
    }
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The comparison includes the end of the list so that a trailing colon still yields its empty
    // entry. "/a::/b" tries "/a/cd64", "./cd64" and "/b/cd64" for the card.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        // An empty entry of PATH is the current folder.
        std::string candidate = end > start ? list.substr(start, end - start) : std::string(".");
        candidate.append("/").append(name);
        if (executable_file(candidate))
            return candidate;
        start = end + 1;
    }
    why = name + " is neither beside cd64-backup nor on PATH; install it, or put its folder "
                 "on PATH";
    return {};
}

// The path is only stored here. One that cannot be executed shows up at the first transfer, as a
// failure with status 127.
std::unique_ptr<backup_link> make_child_process_link(const std::string& program,
                                                     const child_process_settings& settings) {
    return std::make_unique<child_process_link>(program, settings);
}
