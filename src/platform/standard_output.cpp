#include "platform/standard_output.h"

#include <unistd.h>

bool standard_output_is_terminal() {
    static const bool is_terminal = isatty(STDOUT_FILENO) == 1;
    return is_terminal;
}
