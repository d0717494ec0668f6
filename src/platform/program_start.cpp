// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_start.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

#include "platform/signal_cleanup.h"

namespace {

bool descriptor_is_open(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Stdio is not safe to use yet: standard output may be the one missing.
void say_on_any_open_descriptor(const char* text) {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (descriptor_is_open(fd)) {
            ssize_t ignored = write(fd, text, std::strlen(text));
            (void)ignored;
            return;
        }
    }
}

// The lowest free number is taken by open, so the closed ones fill in order.
bool open_closed_standard_descriptors() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (descriptor_is_open(fd))
            continue;
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0)
            return false;
        if (opened != fd) {
            int moved = dup2(opened, fd);
            close(opened);
            if (moved != fd)
                return false;
        }
    }
    return true;
}

} // namespace

void start_program() {
    if (!open_closed_standard_descriptors()) {
        say_on_any_open_descriptor(
            "\nCould not open /dev/null in place of a closed standard input or output!\n");
        std::_Exit(1);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::signal(SIGXFSZ, SIG_IGN);
    install_signal_cleanup();
}
