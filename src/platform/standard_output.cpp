#include "platform/standard_output.h"

#include <cstdio>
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
