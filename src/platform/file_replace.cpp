// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a save's target: the path walked under the rules for shared
// folders, then the very file the rules looked at opened, never another
// put under its name meanwhile.

#include "platform/file_replace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "platform/file_calls.h"
#include "platform/file_save_parts.h"
#include "platform/pseudo_file_system.h"

namespace {

FILE* refuse(save_open_refusal why, int error, save_target* save, save_open_refusal* refusal) {
    close_descriptor(&save->held_fd);
    close_descriptor(&save->folder_fd);
    save->kind = SAVE_TARGET_NONE;
    save->error = error;
    *refusal = why;
    return nullptr;
}

FILE* open_new_target(save_target* save, save_open_refusal* refusal) {
    if (!save->leaf[0])
        return refuse(SAVE_CANNOT_OPEN, EISDIR, save, refusal);
    FILE* file = make_temporary(save->folder_fd, save);
    if (!file)
        return refuse(SAVE_CANNOT_OPEN, save->error, save, refusal);
    save->kind = SAVE_TARGET_NEW;
    save->temp_beside = true;
    return file;
}

save_open_refusal refusal_for_open_error(int error, const struct stat* named) {
    if (error == ELOOP)
        return SAVE_LINK_LOOP;
    if (error == ENXIO && named) {
        if (S_ISFIFO(named->st_mode))
            return SAVE_FIFO_WITHOUT_READER;
        if (S_ISSOCK(named->st_mode))
            return SAVE_SOCKET;
    }
    return SAVE_CANNOT_OPEN;
}

// The stream for an opened target: a temporary for a regular file, the
// target itself for anything else.
FILE* stream_for_opened(int fd, save_target* save, save_open_refusal* refusal) {
    struct stat info;
    int flags = file_call->get_status_flags(fd);
    if (file_call->fstat(fd, &info) != 0 || flags < 0 ||
        file_call->set_status_flags(fd, flags & ~O_NONBLOCK) != 0) {
        int error = errno;
        file_call->close(fd);
        return refuse(SAVE_CANNOT_OPEN, error, save, refusal);
    }
    save->held_fd = fd;
    if (S_ISREG(info.st_mode) && on_pseudo_file_system(fd))
        return refuse(SAVE_KERNEL_FILE, 0, save, refusal);
    if (S_ISREG(info.st_mode)) {
        save->kind = SAVE_TARGET_REGULAR;
        FILE* file = save->folder_fd >= 0 ? make_temporary(save->folder_fd, save) : nullptr;
        save->temp_beside = file != nullptr;
        if (!file) {
            int tmp = open_temporary_folder();
            file = tmp >= 0 ? make_temporary(tmp, save) : nullptr;
            if (!file && tmp >= 0)
                file_call->close(tmp);
        }
        if (!file)
            return refuse(SAVE_NO_TEMPORARY, save->error, save, refusal);
        return file;
    }
    save->held_fd = -1;
    FILE* file = stream_over(fd, save);
    if (!file) {
        int error = errno;
        file_call->close(fd);
        return refuse(SAVE_CANNOT_OPEN, error, save, refusal);
    }
    save->kind = SAVE_TARGET_DIRECT;
    return file;
}

// A link the kernel makes up (/dev/stdout's /proc/self/fd/1): only the
// kernel can follow it, to what this program already holds open. Opened
// as a plain open for writing would, never truncated.
FILE* open_by_kernel(save_target* save, save_open_refusal* refusal) {
    // O_NONBLOCK: a FIFO with no reader fails at once instead of waiting.
    int fd = file_call->openat(save->folder_fd, save->leaf,
                               O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        int error = errno;
        struct stat named;
        bool known = file_call->fstatat(save->folder_fd, save->leaf, &named, 0) == 0;
        return refuse(refusal_for_open_error(error, known ? &named : nullptr), error, save,
                      refusal);
    }
    close_descriptor(&save->folder_fd);
    save->path[0] = '\0';
    save->leaf[0] = '\0';
    return stream_for_opened(fd, save, refusal);
}

// Opens the existing file the rules looked at (judged), and only it.
FILE* open_judged(const struct stat& judged, save_target* save, save_open_refusal* refusal) {
    struct stat folder;
    if (file_call->fstat(save->folder_fd, &folder) != 0)
        return refuse(SAVE_CANNOT_OPEN, errno, save, refusal);
    if (planted_by_another_user(judged, folder))
        return refuse(SAVE_OTHER_USERS_FILE, 0, save, refusal);
    // Never O_TRUNC: the target keeps its bytes until the download is done.
    int fd = file_call->openat(save->folder_fd, save->leaf,
                               O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) {
        int error = errno;
        if (error == ELOOP || error == ENOENT) // a link put there, or the file gone, since
            return refuse(SAVE_TARGET_CHANGED, error, save, refusal);
        return refuse(refusal_for_open_error(error, &judged), error, save, refusal);
    }
    struct stat opened;
    if (file_call->fstat(fd, &opened) != 0) {
        int error = errno;
        file_call->close(fd);
        return refuse(SAVE_CANNOT_OPEN, error, save, refusal);
    }
    if (opened.st_dev != judged.st_dev || opened.st_ino != judged.st_ino) {
        file_call->close(fd);
        return refuse(SAVE_TARGET_CHANGED, 0, save, refusal);
    }
    return stream_for_opened(fd, save, refusal);
}

} // namespace

FILE* open_save_target(const char* target, save_target* save, save_open_refusal* refusal) {
    *save = save_target{};
    save->held_fd = -1;
    save->folder_fd = -1;
    save->temp_folder_fd = -1;
    save->stream_fd = -1;
    *refusal = SAVE_OPENED;
    walked_path walked;
    int error = walk_path(target, false, &walked);
    if (error == ELOOP)
        return refuse(SAVE_LINK_LOOP, error, save, refusal);
    if (error)
        return refuse(SAVE_CANNOT_OPEN, error, save, refusal);
    save->folder_fd = walked.folder;
    std::memcpy(save->leaf, walked.leaf, sizeof save->leaf);
    std::memcpy(save->path, walked.path, sizeof save->path);
    if (walked.kernel_link)
        return open_by_kernel(save, refusal);
    if (!walked.exists)
        return open_new_target(save, refusal);
    return open_judged(walked.leaf_info, save, refusal);
}
