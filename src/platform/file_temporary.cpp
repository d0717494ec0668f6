// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary a save is received into, the stream that writes it, and
// the names bytes are kept under when they cannot take the target's place.

#include "platform/file_save_parts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "platform/file_calls.h"
#include "platform/signal_cleanup.h"

const char TEMP_PREFIX[] = ".cd64-";
const char KEPT_UNVERIFIED[] = ".unverified-";
const char KEPT_RECEIVED[] = ".received-";

namespace {

constexpr size_t RANDOM_LETTERS = 6;
// Random names are tried this often before the folder is called full.
constexpr int NAME_TRIES = 100;

// --- the named temporary file, as the signal handler sees it ---

int signal_temp_folder = -1;
char signal_temp_name[NAME_SIZE];
volatile sig_atomic_t signal_temp_armed = 0;

// Straight to the kernel: a signal handler calls it.
void unlink_signal_temp() {
    if (signal_temp_armed)
        unlinkat(signal_temp_folder, signal_temp_name, 0);
}

// Both run with the signals held, so the handler never sees half a name.
void arm_signal_temp(int folder, const char* name) {
    signal_temp_folder = folder;
    std::memcpy(signal_temp_name, name, std::strlen(name) + 1);
    signal_temp_armed = 1;
    set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, unlink_signal_temp);
}

// --- names ---

// Fills the XXXXXX at the end of name with letters nobody can guess.
void randomize(char* name) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned fallback =
        static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr));
    unsigned char noise[RANDOM_LETTERS];
    if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise))
        for (unsigned char& n : noise)
            n = static_cast<unsigned char>((fallback = fallback * 1103515245u + 12345u) >> 16);
    char* at = name + std::strlen(name) - RANDOM_LETTERS;
    for (size_t i = 0; i < RANDOM_LETTERS; ++i)
        at[i] = letters[noise[i] % (sizeof letters - 1)];
}

// "<prefix><label>XXXXXX", the prefix cut where the whole would pass the
// longest name a folder takes.
void make_name(char* name, const char* prefix, const char* label) {
    size_t room = NAME_SIZE - 1 - std::strlen(label) - RANDOM_LETTERS;
    size_t length = std::min(std::strlen(prefix), room);
    std::memcpy(name, prefix, length);
    std::memcpy(name + length, label, std::strlen(label));
    std::memset(name + length + std::strlen(label), 'X', RANDOM_LETTERS);
    name[length + std::strlen(label) + RANDOM_LETTERS] = '\0';
}

// --- the temporary file ---

// The path through which an unnamed file can be given a name by anyone
// allowed to write it (linkat with AT_EMPTY_PATH needs a privilege).
void descriptor_path(int fd, char* into, size_t size) {
    std::snprintf(into, size, "/proc/self/fd/%d", fd);
}

bool descriptor_path_works(int fd) {
    char path[32];
    descriptor_path(fd, path, sizeof path);
    struct stat by_path, by_fd;
    return file_call->fstatat(AT_FDCWD, path, &by_path, 0) == 0 &&
           file_call->fstat(fd, &by_fd) == 0 && by_path.st_ino == by_fd.st_ino &&
           by_path.st_dev == by_fd.st_dev;
}

// A file of no name in folder, or -1 where the file system or /proc cannot
// give it one later.
int make_unnamed(int folder) {
    int fd = file_call->openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 && !descriptor_path_works(fd))
        close_descriptor(&fd);
    return fd;
}

// A new file in folder under a fresh name made from prefix and label; the
// signal cleanup removes it until disarmed. -1 with errno when none could
// be made.
int make_named(int folder, const char* prefix, const char* label, char* name) {
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        make_name(name, prefix, label);
        randomize(name);
        hold_signals();
        int fd = file_call->openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   0600);
        if (fd >= 0)
            arm_signal_temp(folder, name);
        int error = errno;
        release_signals();
        if (fd >= 0)
            return fd;
        if (error != EEXIST && error != EINTR) {
            errno = error;
            break;
        }
    }
    name[0] = '\0';
    return -1;
}

// --- the stream ---

ssize_t stream_write(void* cookie, const char* data, size_t size) {
    auto* save = static_cast<save_target*>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t n = file_call->write(save->stream_fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            if (!save->stream_error)
                save->stream_error = errno;
            return 0; // a cookie's write says a failure with 0, never less
        }
        done += static_cast<size_t>(n);
    }
    save->stream_position += static_cast<off_t>(done);
    return static_cast<ssize_t>(done);
}

int stream_seek(void* cookie, off64_t* at, int whence) {
    auto* save = static_cast<save_target*>(cookie);
    if (whence == SEEK_CUR && *at == 0) { // ftell: where the stream's writes have reached
        *at = save->stream_position;
        return 0;
    }
    off_t moved = file_call->lseek(save->stream_fd, *at, whence);
    if (moved < 0)
        return -1;
    save->stream_position = moved;
    *at = moved;
    return 0;
}

int stream_close(void* cookie) {
    auto* save = static_cast<save_target*>(cookie);
    int fd = save->stream_fd;
    save->stream_fd = -1;
    return fd >= 0 ? file_call->close(fd) : 0;
}

// The display name of a file in the temporary's folder.
void name_in_temp_folder(save_target* save, const char* name) {
    char folder[SAVE_PATH_SIZE];
    if (!save->temp_beside || !folder_of(save->path, folder))
        copy_path(folder, temporary_folder());
    if (!join_path(save->temp_path, sizeof save->temp_path, folder, name))
        copy_path(save->temp_path, name, sizeof save->temp_path);
}

// The named temporary still holds the stream's bytes under its own name.
bool temporary_still_named(const save_target* save) {
    struct stat named, held;
    return file_call->fstatat(save->temp_folder_fd, save->temp_name, &named, AT_SYMLINK_NOFOLLOW) ==
               0 &&
           file_call->fstat(save->stream_fd, &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// Keeps the bytes where the temporary is: a named one takes a name of its
// own, an unnamed one is given one. False when the folder takes no name
// (it was removed, it is full).
bool keep_where_received(save_target* save, const char* label, char* kept) {
    const char* prefix = save->leaf[0] ? save->leaf : "cd64";
    if (!save->temp_name[0]) {
        bool named = name_unnamed(save->stream_fd, save->temp_folder_fd, prefix, label, kept);
        hold_signals();
        disarm_signal_temp();
        release_signals();
        return named;
    }
    hold_signals();
    bool named = false;
    for (int tries = 0; tries < NAME_TRIES && !named; ++tries) {
        make_name(kept, prefix, label);
        randomize(kept);
        named = file_call->renameat2(save->temp_folder_fd, save->temp_name, save->temp_folder_fd,
                                     kept, RENAME_NOREPLACE) == 0;
        if (!named && errno != EEXIST && errno != EINTR)
            break;
    }
    if (!named && temporary_still_named(save)) {
        // A file system without RENAME_NOREPLACE, or every name taken: the
        // temporary keeps its own name.
        std::memcpy(kept, save->temp_name, std::strlen(save->temp_name) + 1);
        named = true;
    }
    if (named) {
        disarm_signal_temp();
        save->temp_name[0] = '\0';
    }
    release_signals();
    return named;
}

// Keeps a copy of the bytes in the temporary folder under the same kind of
// name, for a temporary whose own folder takes none.
bool keep_in_temporary_folder(save_target* save, const char* label, char* kept) {
    int folder = open_temporary_folder();
    if (folder < 0)
        return false;
    int fd = make_named(folder, save->leaf[0] ? save->leaf : "cd64", label, kept);
    bool copied = fd >= 0 && copy_all(save->stream_fd, fd) && file_call->fsync(fd) == 0;
    hold_signals();
    if (fd >= 0 && !copied)
        file_call->unlinkat(folder, kept, 0);
    disarm_signal_temp();
    release_signals();
    if (fd >= 0)
        file_call->close(fd);
    file_call->close(folder);
    if (!copied)
        return false;
    remove_temporary(save);
    char where[SAVE_KEPT_PATH_SIZE];
    if (join_path(where, sizeof where, temporary_folder(), kept))
        copy_path(save->temp_path, where, sizeof save->temp_path);
    else
        copy_path(save->temp_path, kept, sizeof save->temp_path);
    return true;
}

} // namespace

void disarm_signal_temp() {
    signal_temp_armed = 0;
}

bool link_unnamed(int fd, int folder, const char* name) {
    char path[32];
    descriptor_path(fd, path, sizeof path);
    return file_call->linkat(AT_FDCWD, path, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

bool name_unnamed(int fd, int folder, const char* prefix, const char* label, char* name) {
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        make_name(name, prefix, label);
        randomize(name);
        hold_signals();
        bool named = link_unnamed(fd, folder, name);
        if (named)
            arm_signal_temp(folder, name);
        int error = errno;
        release_signals();
        if (named)
            return true;
        if (error != EEXIST && error != EINTR)
            break;
    }
    name[0] = '\0';
    return false;
}

bool give_fresh_name(int fd, int folder, char* name) {
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        make_name(name, TEMP_PREFIX, "");
        randomize(name);
        if (link_unnamed(fd, folder, name))
            return true;
        if (errno != EEXIST && errno != EINTR)
            break;
    }
    name[0] = '\0';
    return false;
}

int make_unnamed_file(int folder) {
    return make_unnamed(folder);
}

bool copy_all(int from, int to) {
    static char buffer[65536];
    struct stat info;
    if (file_call->fstat(from, &info) != 0)
        return false;
    for (off_t at = 0; at < info.st_size;) {
        ssize_t n = file_call->pread(from, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        for (ssize_t written = 0; written < n;) {
            ssize_t w = file_call->pwrite(to, buffer + written, static_cast<size_t>(n - written),
                                          at + written);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                if (w == 0)
                    errno = EIO;
                return false;
            }
            written += w;
        }
        at += n;
    }
    return true;
}

int reopen_for_reading(int fd) {
    char path[32];
    descriptor_path(fd, path, sizeof path);
    return file_call->openat(AT_FDCWD, path, O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
}

int compare_bytes(int a, int b) {
    static char block_a[65536], block_b[65536];
    struct stat info_a, info_b;
    if (file_call->fstat(a, &info_a) != 0 || file_call->fstat(b, &info_b) != 0)
        return -1;
    if (info_a.st_size != info_b.st_size)
        return 1;
    for (off_t at = 0; at < info_a.st_size;) {
        size_t want = static_cast<size_t>(std::min<off_t>(sizeof block_a, info_a.st_size - at));
        ssize_t got_a = file_call->pread(a, block_a, want, at);
        ssize_t got_b =
            got_a > 0 ? file_call->pread(b, block_b, static_cast<size_t>(got_a), at) : 0;
        if (got_a < 0 || got_b < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got_a == 0 || got_b != got_a)
            return -1; // the file ended before its length: it changed meanwhile
        if (std::memcmp(block_a, block_b, static_cast<size_t>(got_a)) != 0)
            return 1;
        at += got_a;
    }
    return 0;
}

FILE* stream_over(int fd, save_target* save) {
    save->stream_fd = fd;
    save->stream_error = 0;
    save->stream_position = 0;
    cookie_io_functions_t functions = {nullptr, stream_write, stream_seek, stream_close};
    FILE* file = fopencookie(save, "w", functions);
    if (!file)
        save->stream_fd = -1;
    return file;
}

FILE* make_temporary(int folder, save_target* save) {
    save->temp_name[0] = '\0';
    int fd = make_unnamed(folder);
    if (fd < 0)
        fd = make_named(folder, TEMP_PREFIX, "", save->temp_name);
    if (fd < 0) {
        save->error = errno;
        return nullptr;
    }
    save->temp_folder_fd = folder;
    FILE* file = stream_over(fd, save);
    if (!file) {
        save->error = errno;
        file_call->close(fd);
        remove_temporary(save);
        return nullptr;
    }
    return file;
}

void remove_temporary(save_target* save) {
    if (!save->temp_name[0])
        return;
    hold_signals();
    file_call->unlinkat(save->temp_folder_fd, save->temp_name, 0);
    disarm_signal_temp();
    release_signals();
    save->temp_name[0] = '\0';
}

bool keep_temporary(save_target* save, const char* label) {
    char kept[NAME_SIZE];
    save->temp_path[0] = '\0';
    if (keep_where_received(save, label, kept)) {
        name_in_temp_folder(save, kept);
        return true;
    }
    return keep_in_temporary_folder(save, label, kept);
}
