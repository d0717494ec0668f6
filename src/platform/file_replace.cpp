#include "platform/file_replace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writing through a symbolic link writes the file it points to; so does the
// replacement, or it would swap the link for a plain file.
std::string resolved_target(const char* target) {
    struct stat link_info;
    if (lstat(target, &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(target, resolved))
            return resolved;
    }
    return target;
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

FILE* create_file_beside(const char* target, char* temp_name, size_t temp_name_size,
                         int* target_existed) {
    std::string real_target = resolved_target(target);
    mode_t mode = new_file_mode();
    struct stat info;
    *target_existed = stat(real_target.c_str(), &info) == 0;
    if (*target_existed) {
        int probe = open(real_target.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0)
            return nullptr;
        close(probe);
        mode = info.st_mode & 07777;
    }

    std::string pattern = real_target + ".cd64-XXXXXX";
    if (pattern.size() + 1 > temp_name_size)
        return nullptr;
    std::memcpy(temp_name, pattern.c_str(), pattern.size() + 1);
    int fd = mkostemp(temp_name, O_CLOEXEC);
    if (fd < 0) {
        temp_name[0] = '\0';
        return nullptr;
    }
    FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        close(fd);
        unlink(temp_name);
        temp_name[0] = '\0';
    }
    return file;
}

int replace_file_with(FILE* temp, const char* temp_name, const char* target) {
    bool complete = std::fflush(temp) == 0 && !std::ferror(temp) && fsync(fileno(temp)) == 0;
    complete = std::fclose(temp) == 0 && complete;
    if (complete && std::rename(temp_name, resolved_target(target).c_str()) == 0)
        return 0;
    unlink(temp_name);
    return 1;
}

void discard_file(FILE* temp, const char* temp_name) {
    std::fclose(temp);
    unlink(temp_name);
}
