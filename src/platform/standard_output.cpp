#include "platform/standard_output.h"

#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

bool standard_output_is_terminal() {
    static const bool is_terminal = isatty(STDOUT_FILENO) == 1;
    return is_terminal;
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
