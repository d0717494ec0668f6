// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of a save's path and the rules for folders others may write.
// The kernel resolves no link of the path on its own: a link in /tmp that
// another user planted could lead it anywhere the program may write, and
// the kernel's protected_symlinks may be off. Each link is judged here by
// the rule the kernel would apply, then followed by hand.

#include "platform/file_save_parts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_calls.h"
#include "platform/pseudo_file_system.h"

namespace {

// As many links as the kernel follows before it calls the name a loop.
constexpr int MAX_LINK_HOPS = 40;

// A sticky folder that others may write: /tmp, a shared drop folder.
bool shared_sticky(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWOTH | S_IWGRP));
}

// The kernel does not follow a link in a sticky, world-writable folder
// (/tmp) for anyone but the link's owner unless the folder's owner owns it
// too (fs.protected_symlinks); a link followed here by hand obeys the same.
bool may_follow(const struct stat& link, const struct stat& folder) {
    bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

int open_start(bool absolute) {
    return file_call->openat(AT_FDCWD, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
}

// Goes on from folder into its subfolder name, which the rules saw as
// judged. -1 when it is no longer that folder (ELOOP, ENOTDIR or ENOENT
// for one that changed, another errno value for a failure).
int enter_folder(int folder, const char* name, const struct stat& judged) {
    int next = file_call->openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (next < 0)
        return -1;
    struct stat opened;
    if (file_call->fstat(next, &opened) != 0) {
        int error = errno;
        file_call->close(next);
        errno = error;
        return -1;
    }
    if (opened.st_dev != judged.st_dev || opened.st_ino != judged.st_ino) {
        file_call->close(next);
        errno = ENOENT;
        return -1;
    }
    return next;
}

void replace_folder(int* folder, int next) {
    file_call->close(*folder);
    *folder = next;
}

// The folder as the end of the walk leaves it: readable where it may be,
// so that it can be synced, else kept for lookups and creation.
void make_readable(int* folder) {
    int readable = file_call->openat(*folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (readable >= 0)
        replace_folder(folder, readable);
}

int fail_walk(int* folder, int error) {
    if (*folder >= 0)
        file_call->close(*folder);
    *folder = -1;
    return error;
}

} // namespace

bool copy_path(char* into, const char* from, size_t size) {
    size_t length = std::strlen(from);
    if (length >= size)
        return false;
    std::memcpy(into, from, length + 1);
    return true;
}

bool folder_of(const char* path, char* folder) {
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return copy_path(folder, ".");
    if (slash == path)
        return copy_path(folder, "/");
    size_t length = static_cast<size_t>(slash - path);
    if (length >= SAVE_PATH_SIZE)
        return false;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
    return true;
}

bool join_path(char* into, size_t size, const char* folder, const char* name) {
    size_t folder_length = std::strlen(folder), name_length = std::strlen(name);
    if (folder_length + 1 + name_length >= size)
        return false;
    std::memcpy(into, folder, folder_length);
    into[folder_length] = '/';
    std::memcpy(into + folder_length + 1, name, name_length + 1);
    return true;
}

bool planted_by_another_user(const struct stat& file, const struct stat& folder) {
    if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode))
        return false;
    return shared_sticky(folder) && file.st_uid != geteuid() && file.st_uid != folder.st_uid;
}

namespace {

// The path walked so far, for messages: "" is the working folder.
bool shown_append(char* shown, const char* name) {
    if (!shown[0])
        return copy_path(shown, name);
    char joined[SAVE_PATH_SIZE];
    int length = std::strcmp(shown, "/") == 0
                     ? std::snprintf(joined, sizeof joined, "/%s", name)
                     : std::snprintf(joined, sizeof joined, "%s/%s", shown, name);
    return length > 0 && static_cast<size_t>(length) < sizeof joined && copy_path(shown, joined);
}

} // namespace

int walk_path(const char* path, bool whole_is_folder, walked_path* walked) {
    walked->folder = -1;
    walked->leaf[0] = '\0';
    walked->path[0] = '\0';
    walked->exists = false;
    walked->kernel_link = false;
    char rest[SAVE_PATH_SIZE];
    if (!copy_path(rest, path))
        return ENAMETOOLONG;
    if (!rest[0])
        return ENOENT;
    int folder = open_start(rest[0] == '/');
    if (folder < 0)
        return errno;
    char shown[SAVE_PATH_SIZE];
    copy_path(shown, rest[0] == '/' ? "/" : "");
    int hops = 0;
    size_t at = 0;
    for (;;) {
        while (rest[at] == '/')
            ++at;
        if (!rest[at])
            break; // the path ends in a folder
        size_t end = at;
        while (rest[end] && rest[end] != '/')
            ++end;
        if (end - at >= NAME_SIZE)
            return fail_walk(&folder, ENAMETOOLONG);
        char name[NAME_SIZE];
        std::memcpy(name, rest + at, end - at);
        name[end - at] = '\0';
        size_t next = end;
        while (rest[next] == '/')
            ++next;
        bool last = !rest[end] && !whole_is_folder;

        struct stat info;
        if (file_call->fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!last || errno != ENOENT)
                return fail_walk(&folder, errno);
            walked->exists = false;
            break;
        }
        if (S_ISLNK(info.st_mode) && on_pseudo_file_system(folder)) {
            // A link the kernel makes up (/proc/self, /proc/self/fd/N): no
            // user plants those, and only the kernel knows where some lead.
            if (last) {
                walked->exists = true;
                walked->kernel_link = true;
                walked->leaf_info = info;
                break;
            }
            int entered = file_call->openat(folder, name, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
            if (entered < 0)
                return fail_walk(&folder, errno);
            replace_folder(&folder, entered);
            if (!shown_append(shown, name))
                return fail_walk(&folder, ENAMETOOLONG);
            at = next;
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            struct stat here;
            if (++hops > MAX_LINK_HOPS)
                return fail_walk(&folder, ELOOP);
            if (file_call->fstat(folder, &here) != 0)
                return fail_walk(&folder, errno);
            if (!may_follow(info, here))
                return fail_walk(&folder, EACCES);
            char link[SAVE_PATH_SIZE];
            ssize_t length = file_call->readlinkat(folder, name, link, sizeof link);
            if (length < 0)
                return fail_walk(&folder, errno);
            if (length >= static_cast<ssize_t>(sizeof link))
                return fail_walk(&folder, ENAMETOOLONG);
            if (length == 0)
                return fail_walk(&folder, ENOENT);
            link[length] = '\0';
            // What the link says takes its name's place in the path; a
            // slash after the name still asks for a folder.
            char spliced[SAVE_PATH_SIZE];
            size_t tail = std::strlen(rest + end);
            if (static_cast<size_t>(length) + tail >= sizeof spliced)
                return fail_walk(&folder, ENAMETOOLONG);
            std::memcpy(spliced, link, static_cast<size_t>(length));
            std::memcpy(spliced + length, rest + end, tail + 1);
            std::memcpy(rest, spliced, static_cast<size_t>(length) + tail + 1);
            at = 0;
            if (link[0] == '/') {
                int root = open_start(true);
                if (root < 0)
                    return fail_walk(&folder, errno);
                replace_folder(&folder, root);
                copy_path(shown, "/");
            }
            continue;
        }
        if (last) {
            walked->exists = true;
            walked->leaf_info = info;
            break;
        }
        if (!S_ISDIR(info.st_mode))
            return fail_walk(&folder, ENOTDIR);
        int entered = enter_folder(folder, name, info);
        if (entered < 0) {
            if (errno != ELOOP && errno != ENOTDIR && errno != ENOENT)
                return fail_walk(&folder, errno);
            // It changed since it was judged: judge it again.
            if (++hops > MAX_LINK_HOPS)
                return fail_walk(&folder, ELOOP);
            continue;
        }
        replace_folder(&folder, entered);
        if (!shown_append(shown, name))
            return fail_walk(&folder, ENAMETOOLONG);
        at = next;
    }
    if (!whole_is_folder && rest[at]) {
        size_t end = at;
        while (rest[end] && rest[end] != '/')
            ++end;
        std::memcpy(walked->leaf, rest + at, end - at);
        walked->leaf[end - at] = '\0';
    }
    char whole[SAVE_PATH_SIZE];
    if (!copy_path(whole, shown) || (walked->leaf[0] && !shown_append(whole, walked->leaf)))
        return fail_walk(&folder, ENAMETOOLONG);
    copy_path(walked->path, whole);
    make_readable(&folder);
    walked->folder = folder;
    return 0;
}

const char* temporary_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
}

int open_temporary_folder() {
    walked_path walked;
    int error = walk_path(temporary_folder(), true, &walked);
    if (error) {
        errno = error;
        return -1;
    }
    return walked.folder;
}

void close_descriptor(int* fd) {
    if (*fd >= 0)
        file_call->close(*fd);
    *fd = -1;
}
