#include "job/help_and_version.h"

#include <cstdio>
#include <cstring>

#include "job/usage.h"

#ifndef CD64_VERSION
#error "CD64_VERSION must be set by the build, from the project's version"
#endif

namespace {

bool is_the_only_argument(int argc, char** argv, const char* text) {
    return argc == 2 && std::strcmp(argv[1], text) == 0;
}

int status_of_standard_output() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

} // namespace

bool answer_help_or_version(const link_operations& link, int argc, char** argv, int* status) {
    if (is_the_only_argument(argc, argv, HELP_SWITCH)) {
        std::fputs(link.banner, stdout);
        print_usage();
    } else if (is_the_only_argument(argc, argv, VERSION_SWITCH)) {
        std::printf("%s %s (%s)\n", link.program_name, CD64_VERSION, link.link_name);
    } else {
        return false;
    }
    *status = status_of_standard_output();
    return true;
}
