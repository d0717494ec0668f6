// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/standard_output.h"

#include <cstdio>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A caller that listens reads no terminal, whatever descriptor 1 is.
bool listened_to = false;

ssize_t write_to_listener(void* cookie, const char* text, size_t length) {
    const output_listener* listener = static_cast<const output_listener*>(cookie);
    listener->write(listener->context, text, length);
    return static_cast<ssize_t>(length);
}

} // namespace

bool standard_output_is_terminal() {
    static const bool is_terminal = isatty(STDOUT_FILENO) == 1;
    return is_terminal && !listened_to;
}

FILE* send_standard_output_to(const output_listener* listener) {
    cookie_io_functions_t functions = {
        .read = nullptr, .write = write_to_listener, .seek = nullptr, .close = nullptr};
    FILE* listening = fopencookie(const_cast<output_listener*>(listener), "w", functions);
    if (!listening)
        return nullptr;
    std::setvbuf(listening, nullptr, _IOLBF, BUFSIZ);
    std::fflush(stdout);
    FILE* saved = stdout;
    // The C library's stdout is a variable a program may set: every printf
    // of the transfer then writes to the listener.
    stdout = listening;
    listened_to = true;
    return saved;
}

void give_standard_output_back(FILE* saved) {
    FILE* listening = stdout;
    stdout = saved;
    listened_to = false;
    std::fclose(listening);
}

int standard_output_columns() {
    if (!standard_output_is_terminal())
        return 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

void write_standard_output_now(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t wrote = write(STDOUT_FILENO, text, left);
        if (wrote <= 0)
            return; // a signal's last words: nothing to do about a failure
        text += wrote;
        left -= static_cast<size_t>(wrote);
    }
}
