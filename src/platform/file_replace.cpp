#include "platform/file_replace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/pseudo_file_system.h"
#include "platform/signal_cleanup.h"

namespace {

constexpr char TEMP_PREFIX[] = ".cd64-";
constexpr char KEPT_UNVERIFIED[] = ".unverified-";
constexpr char KEPT_RECEIVED[] = ".received-";
constexpr size_t RANDOM_LETTERS = 6;
constexpr size_t NAME_SIZE = 256; // a file name and its terminator
// As many links as the kernel follows before it calls the name a loop.
constexpr int MAX_LINK_HOPS = 40;
// Random names are tried this often before the folder is called full.
constexpr int NAME_TRIES = 100;

// --- the named temporary file, as the signal handler sees it ---

int signal_temp_folder = -1;
char signal_temp_name[NAME_SIZE];
volatile sig_atomic_t signal_temp_armed = 0;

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

void disarm_signal_temp() {
    signal_temp_armed = 0;
}

// --- names ---

bool copy_path(char* into, const char* from, size_t size = SAVE_PATH_SIZE) {
    size_t length = std::strlen(from);
    if (length >= size)
        return false;
    std::memcpy(into, from, length + 1);
    return true;
}

// The folder a name is in, as open would look it up.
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

const char* leaf_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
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

// A sticky folder that others may write: /tmp, a shared drop folder.
bool shared_sticky(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWOTH | S_IWGRP));
}

// The kernel does not follow a link in a sticky, world-writable folder
// (/tmp) for anyone but the link's owner unless the folder's owner owns it
// too (fs.protected_symlinks); a link followed here by hand obeys the same.
bool may_follow(const struct stat& link, const char* link_path) {
    char folder[SAVE_PATH_SIZE];
    struct stat info;
    if (!folder_of(link_path, folder) || stat(folder, &info) != 0)
        return false;
    bool shared = (info.st_mode & S_ISVTX) && (info.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == info.st_uid;
}

// What fs.protected_regular and fs.protected_fifos refuse to an open that
// may create: another user's file or FIFO in a shared sticky folder whose
// owner does not own it either. Such a file is somebody's trap or mailbox,
// never the place for this user's save.
bool planted_by_another_user(const struct stat& file, const struct stat& folder) {
    if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode))
        return false;
    return shared_sticky(folder) && file.st_uid != geteuid() && file.st_uid != folder.st_uid;
}

// Follows the symbolic links at the end of target as open does, and puts
// where they lead into out: the name to rename over, or to create when
// nothing is there. Returns 0, or an errno value (ELOOP for a loop).
int follow_links(const char* target, char* out) {
    char current[SAVE_PATH_SIZE];
    if (!copy_path(current, target))
        return ENAMETOOLONG;
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        struct stat info;
        bool missing = lstat(current, &info) != 0;
        if (missing && errno != ENOENT)
            return errno;
        if (missing || !S_ISLNK(info.st_mode)) {
            std::memcpy(out, current, std::strlen(current) + 1);
            return 0;
        }
        if (hop == MAX_LINK_HOPS)
            break;
        if (!may_follow(info, current))
            return EACCES;
        char link[SAVE_PATH_SIZE], folder[SAVE_PATH_SIZE];
        ssize_t length = readlink(current, link, sizeof link);
        if (length < 0)
            return errno;
        if (length >= static_cast<ssize_t>(sizeof link))
            return ENAMETOOLONG;
        link[length] = '\0';
        if (link[0] == '/') {
            std::memcpy(current, link, static_cast<size_t>(length) + 1);
        } else if (!folder_of(current, folder) ||
                   !join_path(current, sizeof current, folder, link)) {
            return ENAMETOOLONG;
        }
    }
    return ELOOP;
}

const char* temporary_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
}

// A folder, for names relative to it: readable where it may be (so that it
// can be synced), else only for lookups and creation.
int open_folder(const char* folder) {
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

void close_descriptor(int* fd) {
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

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
    return stat(path, &by_path) == 0 && fstat(fd, &by_fd) == 0 && by_path.st_ino == by_fd.st_ino &&
           by_path.st_dev == by_fd.st_dev;
}

// A file of no name in folder, or -1 where the file system or /proc cannot
// give it one later.
int make_unnamed(int folder) {
    int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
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
        int fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            arm_signal_temp(folder, name);
        int error = errno;
        release_signals();
        if (fd >= 0)
            return fd;
        if (error != EEXIST) {
            errno = error;
            break;
        }
    }
    name[0] = '\0';
    return -1;
}

// Gives the unnamed file fd the name `name` in folder; fails on a name
// that is taken.
bool link_unnamed(int fd, int folder, const char* name) {
    char path[32];
    descriptor_path(fd, path, sizeof path);
    return linkat(AT_FDCWD, path, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

// Gives the unnamed file fd a fresh name made from prefix and label; the
// signal cleanup removes it until disarmed.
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
        if (error != EEXIST)
            break;
    }
    name[0] = '\0';
    return false;
}

// Private (mode 0600) until it takes the target's place.
FILE* make_temporary(int folder, save_target* save) {
    save->temp_name[0] = '\0';
    int fd = make_unnamed(folder);
    if (fd < 0)
        fd = make_named(folder, TEMP_PREFIX, "", save->temp_name);
    if (fd < 0) {
        save->error = errno;
        return nullptr;
    }
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        save->error = errno;
        close(fd);
        if (save->temp_name[0]) {
            hold_signals();
            unlinkat(folder, save->temp_name, 0);
            disarm_signal_temp();
            release_signals();
            save->temp_name[0] = '\0';
        }
        return nullptr;
    }
    save->temp_folder_fd = folder;
    return file;
}

void remove_temporary(save_target* save) {
    if (!save->temp_name[0])
        return;
    hold_signals();
    unlinkat(save->temp_folder_fd, save->temp_name, 0);
    disarm_signal_temp();
    release_signals();
    save->temp_name[0] = '\0';
}

// The display name of a file in the temporary's folder.
void name_in_temp_folder(save_target* save, const char* name) {
    char folder[SAVE_PATH_SIZE];
    if (!save->temp_beside || !folder_of(save->path, folder))
        copy_path(folder, temporary_folder());
    if (!join_path(save->temp_path, sizeof save->temp_path, folder, name))
        copy_path(save->temp_path, name, sizeof save->temp_path);
}

// What was received is worth more than a tidy folder: the bytes stay, under
// a name of their own (a named temporary is renamed to it), and no signal
// removes them any more. False when no name could be had: they are lost.
bool keep_temporary(int temp_fd, save_target* save, const char* label) {
    char kept[NAME_SIZE];
    bool named;
    if (save->temp_name[0]) {
        hold_signals();
        named = false;
        for (int tries = 0; tries < NAME_TRIES && !named; ++tries) {
            make_name(kept, save->leaf[0] ? save->leaf : "cd64", label);
            randomize(kept);
            named = renameat2(save->temp_folder_fd, save->temp_name, save->temp_folder_fd, kept,
                              RENAME_NOREPLACE) == 0;
            if (!named && errno != EEXIST) {
                // A file system without RENAME_NOREPLACE keeps the temporary's own name.
                std::memcpy(kept, save->temp_name, std::strlen(save->temp_name) + 1);
                named = true;
            }
        }
        if (!named) // every name tried is taken: the temporary keeps its own
            std::memcpy(kept, save->temp_name, std::strlen(save->temp_name) + 1);
        named = true;
        disarm_signal_temp();
        release_signals();
        save->temp_name[0] = '\0';
    } else {
        named = name_unnamed(temp_fd, save->temp_folder_fd, save->leaf[0] ? save->leaf : "cd64",
                             label, kept);
        hold_signals();
        disarm_signal_temp();
        release_signals();
    }
    if (named)
        name_in_temp_folder(save, kept);
    return named;
}

// Everything written has reached the disk.
bool complete_on_disk(FILE* file, save_target* save) {
    errno = 0;
    bool complete = std::fflush(file) == 0 && !std::ferror(file) && fsync(fileno(file)) == 0;
    if (!complete)
        save->error = errno ? errno : save->error ? save->error : EIO;
    return complete;
}

bool sync_folder(int folder, save_target* save) {
    if (fsync(folder) == 0 || errno == EINVAL || errno == EBADF)
        return true; // EBADF: a folder we may write but not read; nothing more can be done
    save->error = errno;
    return false;
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Gives the named temporary the name of a target that did not exist, never
// replacing a file that has appeared there since.
bool rename_without_replacing(int folder, const char* from, const char* to) {
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link fails the same way
    // on a name that exists.
    if (linkat(folder, from, folder, to, 0) == 0) {
        unlinkat(folder, from, 0);
        return true;
    }
    if (errno == EEXIST)
        return false;
    struct stat info;
    return fstatat(folder, to, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
           renameat(folder, from, folder, to) == 0;
}

// Puts the temporary under the target's free name. False when a file has
// appeared there meanwhile or the name could not be given.
bool place_under_free_name(int temp_fd, save_target* save) {
    hold_signals();
    bool placed;
    if (save->temp_name[0]) {
        placed = rename_without_replacing(save->folder_fd, save->temp_name, save->leaf);
        if (placed) {
            disarm_signal_temp();
            save->temp_name[0] = '\0';
        }
    } else {
        placed = link_unnamed(temp_fd, save->folder_fd, save->leaf);
    }
    if (!placed)
        save->error = errno;
    release_signals();
    return placed;
}

// --- replacing an existing regular file by rename ---

struct attribute_list {
    char names[4096];
    ssize_t length;
};

// Extended attributes carry ACLs, security labels and capabilities: the
// temporary may take the target's place only when it already has the same.
bool same_extended_attributes(int a, int b) {
    static attribute_list list_a, list_b;
    list_a.length = flistxattr(a, list_a.names, sizeof list_a.names);
    int error_a = errno;
    list_b.length = flistxattr(b, list_b.names, sizeof list_b.names);
    int error_b = errno;
    if (list_a.length < 0 || list_b.length < 0)
        return list_a.length < 0 && list_b.length < 0 && error_a == ENOTSUP && error_b == ENOTSUP;
    if (list_a.length != list_b.length)
        return false;
    static char value_a[4096], value_b[4096];
    for (ssize_t at = 0; at < list_a.length;
         at += static_cast<ssize_t>(std::strlen(list_a.names + at)) + 1) {
        const char* name = list_a.names + at;
        ssize_t length_a = fgetxattr(a, name, value_a, sizeof value_a);
        ssize_t length_b = fgetxattr(b, name, value_b, sizeof value_b);
        if (length_a < 0 || length_a != length_b ||
            std::memcmp(value_a, value_b, static_cast<size_t>(length_a)) != 0)
            return false;
    }
    return true;
}

// The flags chattr sets (no dump, no atime, no copy-on-write, ...).
bool same_file_flags(int a, int b) {
    constexpr unsigned USER_FLAGS = FS_FL_USER_MODIFIABLE | FS_NOCOW_FL;
    int flags_a = 0, flags_b = 0;
    bool has_a = ioctl(a, FS_IOC_GETFLAGS, &flags_a) == 0;
    bool has_b = ioctl(b, FS_IOC_GETFLAGS, &flags_b) == 0;
    if (!has_a || !has_b)
        return has_a == has_b;
    return (static_cast<unsigned>(flags_a) & USER_FLAGS) ==
           (static_cast<unsigned>(flags_b) & USER_FLAGS);
}

// A rename gives the name a new file: fine only where the new file is the
// old one in all but its bytes.
bool may_take_place_by_rename(const save_target* save, int temp_fd) {
    struct stat target, named, temp;
    if (!save->temp_beside || save->folder_fd < 0 || fstat(save->held_fd, &target) != 0 ||
        fstatat(save->folder_fd, save->leaf, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(target.st_mode) || target.st_uid != geteuid() || target.st_nlink != 1 ||
        named.st_dev != target.st_dev || named.st_ino != target.st_ino)
        return false;
    // The group first: changing it may clear set-user-ID and set-group-ID bits.
    if (fstat(temp_fd, &temp) != 0 ||
        (temp.st_gid != target.st_gid &&
         fchown(temp_fd, static_cast<uid_t>(-1), target.st_gid) != 0) ||
        fchmod(temp_fd, target.st_mode & 07777) != 0 || fstat(temp_fd, &temp) != 0)
        return false;
    return temp.st_uid == target.st_uid && temp.st_gid == target.st_gid &&
           temp.st_mode == target.st_mode && temp.st_dev == target.st_dev &&
           same_extended_attributes(temp_fd, save->held_fd) &&
           same_file_flags(temp_fd, save->held_fd);
}

// An unnamed temporary is named first: only a name can be renamed over
// another. The signal cleanup removes that name until the rename is done.
bool rename_over_target(int temp_fd, save_target* save) {
    if (!save->temp_name[0] &&
        !name_unnamed(temp_fd, save->folder_fd, TEMP_PREFIX, "", save->temp_name))
        return false;
    hold_signals();
    bool renamed = renameat(save->folder_fd, save->temp_name, save->folder_fd, save->leaf) == 0;
    if (renamed) {
        disarm_signal_temp();
        save->temp_name[0] = '\0';
    }
    release_signals();
    return renamed;
}

// --- copying over an existing regular file in place ---

bool write_all_at(int fd, const uint8_t* data, size_t count, off_t at) {
    while (count > 0) {
        ssize_t n = pwrite(fd, data, count, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        data += n;
        count -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// Room for the whole file is asked for first, so that a full disk is
// usually found before the target is touched.
bool reserve_room(int fd, off_t length, off_t old_length) {
    if (length <= old_length || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
        return true;
    return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
}

// Removed while the download ran: bytes copied into it would be lost with
// it. The temporary takes the free name instead, or is kept aside.
save_commit_outcome replace_removed_target(int temp_fd, save_target* save) {
    if (save->temp_beside && place_under_free_name(temp_fd, save))
        return SAVE_COMMITTED;
    keep_temporary(temp_fd, save, KEPT_RECEIVED);
    return SAVE_TARGET_GONE;
}

save_commit_outcome copy_over_target(int temp_fd, save_target* save) {
    static uint8_t buffer[65536];
    struct stat temp, target;
    if (fstat(temp_fd, &temp) != 0 || fstat(save->held_fd, &target) != 0) {
        save->error = errno;
        keep_temporary(temp_fd, save, KEPT_RECEIVED);
        return SAVE_KEPT_ASIDE;
    }
    if (target.st_nlink == 0)
        return replace_removed_target(temp_fd, save);
    hold_signals();
    bool touched = false;
    bool copied = reserve_room(save->held_fd, temp.st_size, target.st_size);
    for (off_t at = 0; copied && at < temp.st_size;) {
        size_t want = static_cast<size_t>(std::min<off_t>(sizeof buffer, temp.st_size - at));
        ssize_t n = pread(temp_fd, buffer, want, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            copied = false;
            break;
        }
        touched = true;
        copied = write_all_at(save->held_fd, buffer, static_cast<size_t>(n), at);
        at += n;
    }
    if (copied && temp.st_size != target.st_size)
        touched = true;
    copied = copied && ftruncate(save->held_fd, temp.st_size) == 0 && fsync(save->held_fd) == 0;
    if (!copied)
        save->error = errno;
    release_signals();
    if (copied) {
        remove_temporary(save);
        return SAVE_COMMITTED;
    }
    keep_temporary(temp_fd, save, KEPT_RECEIVED);
    return touched ? SAVE_PART_WRITTEN : SAVE_KEPT_ASIDE;
}

save_commit_outcome commit_regular(FILE* received, save_target* save) {
    int temp_fd = fileno(received);
    save_commit_outcome outcome;
    if (!complete_on_disk(received, save)) {
        remove_temporary(save);
        outcome = SAVE_NOT_WRITTEN;
    } else if (may_take_place_by_rename(save, temp_fd) && rename_over_target(temp_fd, save)) {
        outcome = sync_folder(save->folder_fd, save) ? SAVE_COMMITTED : SAVE_NOT_WRITTEN;
    } else {
        outcome = copy_over_target(temp_fd, save);
    }
    std::fclose(received);
    return outcome;
}

save_commit_outcome commit_new(FILE* received, save_target* save) {
    int temp_fd = fileno(received);
    save_commit_outcome outcome = SAVE_NOT_WRITTEN;
    if (!complete_on_disk(received, save)) {
        remove_temporary(save);
    } else {
        fchmod(temp_fd, new_file_mode());
        if (place_under_free_name(temp_fd, save)) {
            outcome = sync_folder(save->folder_fd, save) ? SAVE_COMMITTED : SAVE_NOT_WRITTEN;
        } else {
            keep_temporary(temp_fd, save, KEPT_RECEIVED);
            outcome = SAVE_KEPT_ASIDE;
        }
    }
    std::fclose(received);
    return outcome;
}

// --- opening ---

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
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int error = errno;
        close(fd);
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
            int tmp = open_folder(temporary_folder());
            file = tmp >= 0 ? make_temporary(tmp, save) : nullptr;
            if (!file && tmp >= 0)
                close(tmp);
        }
        if (!file)
            return refuse(SAVE_NO_TEMPORARY, save->error, save, refusal);
        return file;
    }
    FILE* file = fdopen(fd, "wb");
    if (!file)
        return refuse(SAVE_CANNOT_OPEN, errno, save, refusal);
    save->held_fd = -1;
    save->kind = SAVE_TARGET_DIRECT;
    return file;
}

// A target the kernel reaches but a name cannot (a link into /proc/self/fd):
// opened as a plain open for writing would, never truncated.
FILE* open_by_kernel(const char* target, save_target* save, save_open_refusal* refusal) {
    close_descriptor(&save->folder_fd);
    save->path[0] = '\0';
    save->leaf[0] = '\0';
    // O_NONBLOCK: a FIFO with no reader fails at once instead of waiting.
    int fd = open(target, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        struct stat named;
        bool known = stat(target, &named) == 0;
        return refuse(refusal_for_open_error(error, known ? &named : nullptr), error, save,
                      refusal);
    }
    return stream_for_opened(fd, save, refusal);
}

FILE* open_in_folder(const char* target, save_target* save, save_open_refusal* refusal) {
    struct stat folder, named;
    if (fstat(save->folder_fd, &folder) != 0)
        return refuse(SAVE_CANNOT_OPEN, errno, save, refusal);
    if (!save->leaf[0] || fstatat(save->folder_fd, save->leaf, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        int error = save->leaf[0] ? errno : EISDIR;
        struct stat reached;
        if (stat(target, &reached) == 0)
            return open_by_kernel(target, save, refusal);
        if (error != ENOENT)
            return refuse(SAVE_CANNOT_OPEN, error, save, refusal);
        return open_new_target(save, refusal);
    }
    if (S_ISLNK(named.st_mode)) // a link put there since it was followed
        return open_by_kernel(target, save, refusal);
    if (planted_by_another_user(named, folder))
        return refuse(SAVE_OTHER_USERS_FILE, 0, save, refusal);
    // Never O_TRUNC: the target keeps its bytes until the download is done.
    int fd = openat(save->folder_fd, save->leaf,
                    O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        int error = errno;
        if (error == ELOOP)
            return open_by_kernel(target, save, refusal);
        return refuse(refusal_for_open_error(error, &named), error, save, refusal);
    }
    struct stat opened;
    if (fstat(fd, &opened) == 0 && planted_by_another_user(opened, folder)) {
        close(fd);
        return refuse(SAVE_OTHER_USERS_FILE, 0, save, refusal);
    }
    return stream_for_opened(fd, save, refusal);
}

} // namespace

FILE* open_save_target(const char* target, save_target* save, save_open_refusal* refusal) {
    *save = save_target{};
    save->held_fd = -1;
    save->folder_fd = -1;
    save->temp_folder_fd = -1;
    *refusal = SAVE_OPENED;
    int error = follow_links(target, save->path);
    if (error == ELOOP)
        return refuse(SAVE_LINK_LOOP, error, save, refusal);
    if (error)
        return refuse(SAVE_CANNOT_OPEN, error, save, refusal);
    char folder[SAVE_PATH_SIZE];
    if (!folder_of(save->path, folder) || !copy_path(save->leaf, leaf_of(save->path), NAME_SIZE))
        return refuse(SAVE_CANNOT_OPEN, ENAMETOOLONG, save, refusal);
    save->folder_fd = open_folder(folder);
    if (save->folder_fd < 0) {
        error = errno;
        struct stat reached;
        if (stat(target, &reached) == 0)
            return open_by_kernel(target, save, refusal);
        return refuse(SAVE_CANNOT_OPEN, error, save, refusal);
    }
    return open_in_folder(target, save, refusal);
}

namespace {

// Lets go of everything the save holds but the stream.
void release_save(save_target* save) {
    if (save->temp_folder_fd != save->folder_fd)
        close_descriptor(&save->temp_folder_fd);
    save->temp_folder_fd = -1;
    close_descriptor(&save->held_fd);
    close_descriptor(&save->folder_fd);
    save->kind = SAVE_TARGET_NONE;
}

} // namespace

bool save_target_is(const save_target* save, FILE* received, int fd) {
    int target = save->kind == SAVE_TARGET_DIRECT ? fileno(received) : save->held_fd;
    struct stat a, b;
    return target >= 0 && fstat(target, &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

save_commit_outcome commit_save_target(FILE* received, save_target* save) {
    save_commit_outcome outcome = SAVE_NOT_WRITTEN;
    save->temp_path[0] = '\0';
    switch (save->kind) {
    case SAVE_TARGET_NONE:
        break;
    case SAVE_TARGET_DIRECT: {
        // Devices, FIFOs and terminals keep nothing to flush to a disk.
        errno = 0;
        bool written =
            std::fflush(received) == 0 && !std::ferror(received) &&
            (fsync(fileno(received)) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS);
        if (!written)
            save->error = errno ? errno : EIO;
        written = std::fclose(received) == 0 && written;
        outcome = written ? SAVE_COMMITTED : SAVE_NOT_WRITTEN;
        break;
    }
    case SAVE_TARGET_NEW:
        outcome = commit_new(received, save);
        break;
    case SAVE_TARGET_REGULAR:
        outcome = commit_regular(received, save);
        break;
    }
    release_save(save);
    return outcome;
}

void abandon_save_target(FILE* received, save_target* save) {
    if (save->kind != SAVE_TARGET_NONE) {
        std::fclose(received);
        remove_temporary(save);
    }
    release_save(save);
}

bool abandon_save_target_keeping(FILE* received, save_target* save) {
    save->temp_path[0] = '\0';
    if (save->kind != SAVE_TARGET_NEW && save->kind != SAVE_TARGET_REGULAR) {
        abandon_save_target(received, save);
        return false;
    }
    bool kept = std::fflush(received) == 0 && !std::ferror(received) &&
                keep_temporary(fileno(received), save, KEPT_UNVERIFIED);
    if (!kept)
        remove_temporary(save);
    std::fclose(received);
    release_save(save);
    return kept;
}
