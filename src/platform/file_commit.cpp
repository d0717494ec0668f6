// SPDX-License-Identifier: GPL-3.0-or-later
// Putting received bytes in place: under a free name, by rename over the
// target, or copied over it in place; and what is left when that fails.

#include "platform/file_save_parts.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include "platform/file_calls.h"
#include "platform/signal_cleanup.h"

namespace {

// Everything written has reached the disk.
bool complete_on_disk(FILE* file, save_target* save) {
    errno = 0;
    bool complete = std::fflush(file) == 0 && !std::ferror(file) && !save->stream_error &&
                    file_call->fsync(save->stream_fd) == 0;
    if (!complete)
        save->error = save->stream_error ? save->stream_error : errno ? errno : EIO;
    return complete;
}

bool sync_folder(int folder, save_target* save) {
    if (file_call->fsync(folder) == 0 || errno == EINVAL || errno == EBADF)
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
    if (file_call->renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link fails the same way
    // on a name that exists.
    if (file_call->linkat(folder, from, folder, to, 0) == 0) {
        file_call->unlinkat(folder, from, 0);
        return true;
    }
    return false;
}

// Puts the temporary under the target's free name. False when a file has
// appeared there meanwhile or the name could not be given.
bool place_under_free_name(save_target* save) {
    hold_signals();
    bool placed;
    if (save->temp_name[0]) {
        placed = rename_without_replacing(save->folder_fd, save->temp_name, save->leaf);
        if (placed) {
            disarm_signal_temp();
            save->temp_name[0] = '\0';
        }
    } else {
        placed = link_unnamed(save->stream_fd, save->folder_fd, save->leaf);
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
    list_a.length = file_call->flistxattr(a, list_a.names, sizeof list_a.names);
    int error_a = errno;
    list_b.length = file_call->flistxattr(b, list_b.names, sizeof list_b.names);
    int error_b = errno;
    if (list_a.length < 0 || list_b.length < 0)
        return list_a.length < 0 && list_b.length < 0 && error_a == ENOTSUP && error_b == ENOTSUP;
    if (list_a.length != list_b.length)
        return false;
    static char value_a[4096], value_b[4096];
    for (ssize_t at = 0; at < list_a.length;
         at += static_cast<ssize_t>(std::strlen(list_a.names + at)) + 1) {
        const char* name = list_a.names + at;
        ssize_t length_a = file_call->fgetxattr(a, name, value_a, sizeof value_a);
        ssize_t length_b = file_call->fgetxattr(b, name, value_b, sizeof value_b);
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
    bool has_a = file_call->get_inode_flags(a, &flags_a) == 0;
    bool has_b = file_call->get_inode_flags(b, &flags_b) == 0;
    if (!has_a || !has_b)
        return has_a == has_b;
    return (static_cast<unsigned>(flags_a) & USER_FLAGS) ==
           (static_cast<unsigned>(flags_b) & USER_FLAGS);
}

// A rename gives the name a new file: fine only where the new file is the
// old one in all but its bytes.
bool may_take_place_by_rename(const save_target* save) {
    int temp_fd = save->stream_fd;
    struct stat target, named, temp;
    if (!save->temp_beside || save->folder_fd < 0 ||
        file_call->fstat(save->held_fd, &target) != 0 ||
        file_call->fstatat(save->folder_fd, save->leaf, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(target.st_mode) || target.st_uid != geteuid() || target.st_nlink != 1 ||
        named.st_dev != target.st_dev || named.st_ino != target.st_ino)
        return false;
    // The group first: changing it may clear set-user-ID and set-group-ID bits.
    if (file_call->fstat(temp_fd, &temp) != 0 ||
        (temp.st_gid != target.st_gid &&
         file_call->fchown(temp_fd, static_cast<uid_t>(-1), target.st_gid) != 0) ||
        file_call->fchmod(temp_fd, target.st_mode & 07777) != 0 ||
        file_call->fstat(temp_fd, &temp) != 0)
        return false;
    return temp.st_uid == target.st_uid && temp.st_gid == target.st_gid &&
           temp.st_mode == target.st_mode && temp.st_dev == target.st_dev &&
           same_extended_attributes(temp_fd, save->held_fd) &&
           same_file_flags(temp_fd, save->held_fd);
}

// An unnamed temporary is named first: only a name can be renamed over
// another. The signal cleanup removes that name until the rename is done.
bool rename_over_target(save_target* save) {
    if (!save->temp_name[0] &&
        !name_unnamed(save->stream_fd, save->folder_fd, TEMP_PREFIX, "", save->temp_name))
        return false;
    hold_signals();
    bool renamed =
        file_call->renameat2(save->folder_fd, save->temp_name, save->folder_fd, save->leaf, 0) == 0;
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
        ssize_t n = file_call->pwrite(fd, data, count, at);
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
    if (length <= old_length || file_call->fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
        return true;
    return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
}

// What is kept says so; the temporary goes where nothing could be kept.
save_commit_outcome kept_or_lost(save_target* save, save_commit_outcome outcome) {
    if (!keep_temporary(save, KEPT_RECEIVED))
        remove_temporary(save);
    return outcome;
}

// Removed while the download ran: bytes copied into it would be lost with
// it. The temporary takes the free name instead, made as a new file is
// made, or is kept aside.
save_commit_outcome replace_removed_target(save_target* save) {
    save->previous_path[0] = '\0'; // whoever removed it wanted no old contents kept
    if (save->temp_beside && file_call->fchmod(save->stream_fd, new_file_mode()) == 0) {
        if (place_under_free_name(save))
            return SAVE_COMMITTED;
        file_call->fchmod(save->stream_fd, 0600);
    }
    return kept_or_lost(save, SAVE_TARGET_GONE);
}

// The old bytes of a target about to be overwritten in place, in a file of
// no name beside it (else in the temporary's folder): what is put back
// should the copy fail, and what becomes TARGET~. -1 where none can be had.
int copy_of_old_bytes(save_target* save, int old_fd, bool* beside) {
    *beside = save->folder_fd >= 0;
    int fd = *beside ? make_unnamed_file(save->folder_fd) : -1;
    if (fd < 0) {
        // Nothing can be kept beside the target; a copy elsewhere still
        // lets a failed copy be undone.
        save->previous_error = save->folder_fd >= 0 && errno ? errno : EACCES;
        *beside = false;
        fd = make_unnamed_file(save->temp_folder_fd);
    }
    if (fd >= 0 && (!copy_all(old_fd, fd) || file_call->fsync(fd) != 0)) {
        save->previous_error = errno ? errno : EIO;
        close_descriptor(&fd);
    }
    return fd;
}

// "TARGET~" in the target's folder; false when the name would be too long.
bool previous_name(const save_target* save, char* name) {
    size_t length = std::strlen(save->leaf);
    if (length + 2 > NAME_SIZE)
        return false;
    std::memcpy(name, save->leaf, length);
    name[length] = '~';
    name[length + 1] = '\0';
    return true;
}

// Takes away a second name of the old file. It is tried once more on a
// failure: a name left behind would hold the old bytes under a temporary's
// name.
void remove_second_name(int folder, const char* name) {
    if (file_call->unlinkat(folder, name, 0) != 0)
        file_call->unlinkat(folder, name, 0);
}

// Where TARGET~ is, for messages: beside the target as its path was walked.
void name_previous_for_messages(save_target* save) {
    char name[NAME_SIZE + 1], folder[SAVE_PATH_SIZE];
    std::snprintf(name, sizeof name, "%s~", save->leaf);
    const char* slash = std::strrchr(save->path, '/');
    if (!slash || !folder_of(save->path, folder))
        copy_path(save->previous_path, name, sizeof save->previous_path);
    else if (slash == save->path)
        std::snprintf(save->previous_path, sizeof save->previous_path, "/%s", name);
    else if (!join_path(save->previous_path, sizeof save->previous_path, folder, name))
        copy_path(save->previous_path, name, sizeof save->previous_path);
}

// Gives the old bytes, in the file named `from` in the target's folder, the
// name TARGET~, replacing an older one. The name is replaced, never opened:
// a link or another user's file planted there is not followed.
void name_previous(save_target* save, const char* from) {
    char name[NAME_SIZE];
    if (!previous_name(save, name)) {
        save->previous_error = ENAMETOOLONG;
        remove_second_name(save->folder_fd, from);
        return;
    }
    if (file_call->renameat2(save->folder_fd, from, save->folder_fd, name, 0) != 0) {
        save->previous_error = errno;
        remove_second_name(save->folder_fd, from);
        return;
    }
    save->previous_kept = true;
}

// The copy of the old bytes becomes TARGET~, with the target's owner and
// mode where this user may give them.
void keep_copy_as_previous(save_target* save, int copy, const struct stat& target) {
    // A user who may not give the copy the target's owner keeps it as
    // theirs: they could read the old bytes, and lose nothing.
    bool owners_differ = target.st_uid != geteuid() || target.st_gid != getegid();
    bool owner_kept = !owners_differ || file_call->fchown(copy, target.st_uid, target.st_gid) == 0;
    mode_t mode = owner_kept ? target.st_mode & 07777 : target.st_mode & 0777;
    char named[NAME_SIZE];
    if (file_call->fchmod(copy, mode) != 0 || !give_fresh_name(copy, save->folder_fd, named)) {
        save->previous_error = errno;
        return;
    }
    name_previous(save, named);
}

// old_fd reads the target where it may be read (else -1); differ says
// whether its bytes differ from those received.
save_commit_outcome copy_over_target(save_target* save, int old_fd, bool differ, bool keep) {
    static uint8_t buffer[65536];
    int temp_fd = save->stream_fd;
    struct stat temp, target;
    if (file_call->fstat(temp_fd, &temp) != 0 || file_call->fstat(save->held_fd, &target) != 0) {
        save->error = errno;
        return kept_or_lost(save, SAVE_KEPT_ASIDE);
    }
    if (target.st_nlink == 0)
        return replace_removed_target(save);
    bool copy_beside = false;
    int copy = old_fd >= 0 && differ ? copy_of_old_bytes(save, old_fd, &copy_beside) : -1;
    hold_signals();
    bool touched = false;
    bool copied = reserve_room(save->held_fd, temp.st_size, target.st_size);
    for (off_t at = 0; copied && at < temp.st_size;) {
        size_t want = static_cast<size_t>(std::min<off_t>(sizeof buffer, temp.st_size - at));
        ssize_t n = file_call->pread(temp_fd, buffer, want, at);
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
    copied = copied && file_call->ftruncate(save->held_fd, temp.st_size) == 0 &&
             file_call->fsync(save->held_fd) == 0;
    if (!copied) {
        save->error = errno;
        // The old bytes are put back where they were copied aside.
        if (touched && copy >= 0 && copy_all(copy, save->held_fd) &&
            file_call->ftruncate(save->held_fd, target.st_size) == 0 &&
            file_call->fsync(save->held_fd) == 0)
            touched = false;
        // Bytes the same as the old ones, written over them, change nothing.
        if (old_fd >= 0 && !differ)
            touched = false;
    }
    release_signals();
    if (copied) {
        remove_temporary(save);
        if (keep && copy >= 0 && copy_beside)
            keep_copy_as_previous(save, copy, target);
        close_descriptor(&copy);
        return SAVE_COMMITTED;
    }
    close_descriptor(&copy);
    return kept_or_lost(save, touched ? SAVE_PART_WRITTEN : SAVE_KEPT_ASIDE);
}

// The temporary takes the target's name; the old file keeps a second name
// until the folder is on disk, so that it can be put back, and that name
// then becomes TARGET~ or goes. False (nothing changed) where the rename
// cannot be made.
bool replace_by_rename(save_target* save, bool keep, save_commit_outcome* outcome) {
    char old_name[NAME_SIZE];
    hold_signals();
    if (!give_fresh_name(save->held_fd, save->folder_fd, old_name)) {
        release_signals();
        return false;
    }
    if (!rename_over_target(save)) {
        remove_second_name(save->folder_fd, old_name);
        release_signals();
        return false;
    }
    *outcome = SAVE_COMMITTED;
    if (!sync_folder(save->folder_fd, save)) {
        // The new name may not outlast a crash: the old file is put back.
        if (file_call->renameat2(save->folder_fd, old_name, save->folder_fd, save->leaf, 0) == 0)
            *outcome = SAVE_NOT_WRITTEN;
        else
            remove_second_name(save->folder_fd, old_name);
    } else if (keep) {
        name_previous(save, old_name);
        file_call->fsync(save->folder_fd);
    } else {
        remove_second_name(save->folder_fd, old_name);
    }
    release_signals();
    return true;
}

save_commit_outcome commit_regular(FILE* received, save_target* save) {
    save_commit_outcome outcome;
    if (!complete_on_disk(received, save)) {
        remove_temporary(save);
        outcome = SAVE_NOT_WRITTEN;
    } else {
        // Only bytes that differ are worth a TARGET~; a target this user
        // may not read is not compared, and keeps nothing.
        int old_fd = reopen_for_reading(save->held_fd);
        bool differ = old_fd >= 0 && compare_bytes(save->stream_fd, old_fd) != 0;
        // A target reached through the kernel's link (/dev/stdout) has no
        // folder of its own to keep a copy in.
        bool keep = save->keep_previous && differ && save->folder_fd >= 0 && save->leaf[0];
        if (keep)
            name_previous_for_messages(save);
        if (!(may_take_place_by_rename(save) && replace_by_rename(save, keep, &outcome)))
            outcome = copy_over_target(save, old_fd, differ, keep);
        close_descriptor(&old_fd);
    }
    std::fclose(received);
    return outcome;
}

save_commit_outcome commit_new(FILE* received, save_target* save) {
    save_commit_outcome outcome = SAVE_NOT_WRITTEN;
    if (!complete_on_disk(received, save)) {
        remove_temporary(save);
    } else if (file_call->fchmod(save->stream_fd, new_file_mode()) != 0) {
        save->error = errno;
        remove_temporary(save);
    } else if (place_under_free_name(save)) {
        outcome = SAVE_COMMITTED;
        if (!sync_folder(save->folder_fd, save)) {
            // The name may not outlast a crash: it is taken back, and the
            // target is not made.
            file_call->unlinkat(save->folder_fd, save->leaf, 0);
            outcome = SAVE_NOT_WRITTEN;
        }
    } else {
        file_call->fchmod(save->stream_fd, 0600);
        outcome = kept_or_lost(save, SAVE_KEPT_ASIDE);
    }
    std::fclose(received);
    return outcome;
}

save_commit_outcome commit_direct(FILE* received, save_target* save) {
    // Devices, FIFOs and terminals keep nothing to flush to a disk.
    errno = 0;
    bool written = std::fflush(received) == 0 && !std::ferror(received) && !save->stream_error &&
                   (file_call->fsync(save->stream_fd) == 0 || errno == EINVAL || errno == ENOTSUP ||
                    errno == EROFS);
    if (!written)
        save->error = save->stream_error ? save->stream_error : errno ? errno : EIO;
    written = std::fclose(received) == 0 && written;
    return written ? SAVE_COMMITTED : SAVE_NOT_WRITTEN;
}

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

bool save_target_is(const save_target* save, int fd) {
    int target = save->kind == SAVE_TARGET_DIRECT ? save->stream_fd : save->held_fd;
    struct stat a, b;
    return target >= 0 && file_call->fstat(target, &a) == 0 && file_call->fstat(fd, &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

save_commit_outcome commit_save_target(FILE* received, save_target* save) {
    save_commit_outcome outcome = SAVE_NOT_WRITTEN;
    save->temp_path[0] = '\0';
    save->previous_path[0] = '\0';
    save->previous_error = 0;
    save->previous_kept = false;
    switch (save->kind) {
    case SAVE_TARGET_NONE:
        break;
    case SAVE_TARGET_DIRECT:
        outcome = commit_direct(received, save);
        break;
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
    errno = 0;
    bool kept = std::fflush(received) == 0 && !std::ferror(received) && !save->stream_error &&
                keep_temporary(save, KEPT_UNVERIFIED);
    if (!kept) {
        save->error = save->stream_error ? save->stream_error : errno ? errno : EIO;
        remove_temporary(save);
    }
    std::fclose(received);
    release_save(save);
    return kept;
}
