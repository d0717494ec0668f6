#include "job/ignored_switch_notice.h"

#include <cstdio>
#include <cstring>

#include "job/job_state.h"

namespace {

constexpr const char* NOT_USED = "not used by this command";
constexpr const char* AFTER_FILE = "after the file name";

// Whether the switch before the file name has no effect on this command.
bool unused_by_command(const char* argument) {
    if (std::strcmp(argument, "-s") == 0)
        return !command_writes_file(job.command_code);
    if (std::strcmp(argument, "-t") == 0)
        return job.command_code != CMD_LOAD_ROM;
    return false;
}

// Why the argument at index does nothing, or null when it counts.
const char* reason_ignored(char** argv, int index, int file_index) {
    if (index < file_index && unused_by_command(argv[index]))
        return NOT_USED;
    if (index > file_index && job.command_code != CMD_LOAD_ROM && argv[index][0] == '-')
        return AFTER_FILE;
    return nullptr;
}

bool named_before(char** argv, int index, int file_index, const char* reason) {
    for (int earlier = 1; earlier < index; ++earlier)
        if (reason_ignored(argv, earlier, file_index) == reason &&
            std::strcmp(argv[earlier], argv[index]) == 0)
            return true;
    return false;
}

} // namespace

void notice_ignored_switches(int argc, char** argv, int file_index) {
    const char* separator = "\nIgnored switches: ";
    bool named_any = false;
    for (int index = 1; index < argc; ++index) {
        const char* reason = reason_ignored(argv, index, file_index);
        if (!reason || named_before(argv, index, file_index, reason))
            continue;
        std::printf("%s%s (%s)", separator, argv[index], reason);
        separator = ", ";
        named_any = true;
    }
    if (named_any)
        std::printf("\n");
}
