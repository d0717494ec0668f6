// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/device_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string device_file::mempak(unsigned number) {
    return "mempak" + std::to_string(number) + ".bin";
}

// is_own, open and holds_a_device all go by this list. A device file left out of it would skip the
// ownership check when a shared folder is opened, and would count as a stranger when
// sim_device_folder_free looks at the folder.
std::vector<std::string> device_file::all() {
    std::vector<std::string> names{cartridge, rom, eeprom, sram,       flash,
                                   bootemu,   log, faults, transcript, fault_counts};
    for (unsigned pak = 1; pak <= 4; ++pak)
        names.push_back(mempak(pak));
    return names;
}

bool device_file::is_own(const std::string& name) {
    for (const std::string& own : all())
        if (name == own)
            return true;
    return false;
}

namespace {

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type: a
// folder's 041777 becomes "1777" and 040775 becomes "0775".
std::string octal_mode(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Whether a file in a shared folder is one the device may use: the user's,
// or the folder owner's (who could replace it anyway), as the kernel's
// fs.protected_* rules judge a sticky folder.
bool trusted_owner(const struct stat& file, unsigned folder_owner) {
    return file.st_uid == ::geteuid() || file.st_uid == folder_owner;
}

// close can set errno itself, so the value of the call that failed is put back after it.
void close_keeping_errno(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
}

} // namespace

device_store::~device_store() {
    if (fd_ >= 0)
        ::close(fd_);
}

device_store::device_store(device_store&& other) noexcept
    : dir_(std::move(other.dir_)), fd_(other.fd_), shared_(other.shared_), owner_(other.owner_) {
    // The descriptor has one owner at a time; without this both destructors would close the same
    // number.
    other.fd_ = -1;
}

device_store& device_store::operator=(device_store&& other) noexcept {
    // Moving an object onto itself must do nothing: it would otherwise close the descriptor in use
    // and then forget it.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        dir_ = std::move(other.dir_);
        fd_ = other.fd_;
        shared_ = other.shared_;
        owner_ = other.owner_;
        other.fd_ = -1;
    }
    return *this;
}

// Judges the folder by owner, then by mode, then, if others may write it, by the owner of each
// device file in it. The other methods work relative to the descriptor opened here, so they stay
// with this folder even if its path is later renamed.
bool device_store::open(const std::string& dir, std::string& why) {
    *this = device_store();
    dir_ = dir;
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat folder;
    if (fd_ < 0 || ::fstat(fd_, &folder) != 0) {
        why = "cannot open " + dir + ": " + std::strerror(errno);
        return false;
    }
    owner_ = folder.st_uid;
    // Root is accepted as owner besides the user.
    if (folder.st_uid != ::geteuid() && folder.st_uid != 0) {
        why = dir + " belongs to another user (uid " + std::to_string(folder.st_uid) +
              "), who could put links there for the device to follow: a device folder must be "
              "yours";
        return false;
    }
    // Mode 0755 is private, 0775 is refused here, and 1777 goes on as shared, because the sticky
    // bit keeps users from removing or renaming each other's files.
    bool others_write = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (others_write && !(folder.st_mode & S_ISVTX)) {
        why = dir + " may be written by other users (mode " + octal_mode(folder.st_mode) +
              ") and is not sticky, so they could put links there for the device to follow: "
              "let only yourself write it (chmod go-w " +
              dir + "), or make it sticky (chmod +t " + dir + ") with the device's files yours";
        return false;
    }
    // open_at reads this flag later: in a shared folder it refuses links, files of other owners
    // and files with a second name.
    shared_ = others_write;
    if (!shared_)
        return true;
    for (const std::string& name : device_file::all()) {
        struct stat file;
        // The link itself is looked at, not its target, so the owner judged is whoever put the
        // entry there. A name that cannot be looked at is passed over; open_at judges a file again
        // when it is opened.
        if (::fstatat(fd_, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!trusted_owner(file, owner_)) {
            why = path(name) + " belongs to another user (uid " + std::to_string(file.st_uid) +
                  ") in a folder others may write: the device uses only your files there; "
                  "remove it";
            return false;
        }
    }
    return true;
}

bool device_store::holds(const std::string& name) const {
    struct stat info;
    // A link in a shared folder counts as there: reading it is refused with
    // its reason, rather than the memory taken for absent.
    return ::fstatat(fd_, name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode);
}

// Unlike holds, this counts whatever stands at the name, such as a folder or a link that leads
// nowhere.
bool device_store::has_entry(const std::string& name) const {
    struct stat info;
    return ::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// One entry is enough, so a device that has lost its cartridge.bin is still recognized.
bool device_store::holds_a_device() const {
    for (const std::string& name : device_file::all())
        if (has_entry(name))
            return true;
    return false;
}

std::string device_store::no_device_in(const std::string& dir) {
    return dir +
           " is no simulated CD64: it holds none of the device's files (cartridge.bin, "
           "device.log, faults, ...); make one with cd64-sim init " +
           dir;
}

// Opens first and judges afterwards, on the descriptor itself, so the file that was checked is the
// one the caller gets even if the name changes meanwhile. The caller owns the descriptor; on -1 it
// is already closed and why is set.
int device_store::open_at(const std::string& name, int flags, std::string& why) const {
    // Non-blocking, so that a FIFO put in a memory's place cannot hold the
    // device; it is refused below as not a file.
    flags |= O_CLOEXEC | O_NONBLOCK | (shared_ ? O_NOFOLLOW : 0);
    int fd = ::openat(fd_, name.c_str(), flags, 0644);
    if (fd < 0) {
        // With O_CREAT a missing file would have been made, so ENOENT then means something else
        // and gets the system's own text.
        if (errno == ENOENT && !(flags & O_CREAT))
            why = name + " is absent";
        else if (shared_ && errno == ELOOP)
            why = name + ": a symbolic link, which the device does not follow in a folder "
                         "others may write";
        else
            why = name + ": " + std::strerror(errno);
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        why = name + ": " + std::strerror(errno);
        close_keeping_errno(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        why = name + ": not a regular file";
        ::close(fd);
        return -1;
    }
    // The owner alone is not enough: a hard link can give one of the user's own files from
    // elsewhere a second name in this folder, and writing here would change that file. A link
    // count other than 1 shows it.
    if (shared_ && (!trusted_owner(info, owner_) || info.st_nlink != 1)) {
        why = name +
              (info.st_nlink != 1
                   ? ": a file with another name too"
                   : ": another user's file (uid " + std::to_string(info.st_uid) + ")") +
              ", in a folder others may write";
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK was wanted only for the opening. The flags are read first and written back
    // without it, so that O_APPEND stays in force for the log.
    int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        why = name + ": " + std::strerror(errno);
        close_keeping_errno(fd);
        return -1;
    }
    return fd;
}

// Appends to content without clearing it. On false, content keeps what was read so far and errno
// still tells why, which callers use for their message.
bool read_to_end(int fd, std::vector<uint8_t>& content) {
    uint8_t chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A read cut off by a signal has not failed and is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        content.insert(content.end(), chunk, chunk + got);
    }
}

bool device_store::load(const std::string& name, std::vector<uint8_t>& content,
                        std::string& why) const {
    content.clear();
    int fd = open_at(name, O_RDONLY, why);
    if (fd < 0)
        return false;
    struct stat info;
    // The size only saves reallocations: the file is read to its real end, so a failed fstat or a
    // file that has grown does no harm.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        content.reserve(static_cast<size_t>(info.st_size));
    if (!read_to_end(fd, content)) {
        why = name + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

namespace {

// What stands at a temporary's name that the device did not make now.
std::string why_taken(const struct stat& info) {
    if (S_ISDIR(info.st_mode))
        return std::strerror(EISDIR);
    if (S_ISLNK(info.st_mode))
        return "a symbolic link is there, which the device does not write through";
    if (info.st_uid != ::geteuid())
        return "another user's file is there (uid " + std::to_string(info.st_uid) + ")";
    return std::strerror(EEXIST);
}

// A temporary made new: O_EXCL and O_NOFOLLOW, so that nothing put at its
// name beforehand (a link, another user's file) is written through. A
// regular file of the user's own with no second name is what a session that
// was killed mid-write left, and is removed first; a name that comes and
// goes is tried again a few times.
int make_temporary(int folder, const std::string& name, std::string& why) {
    constexpr int tries = 3;
    for (int attempt = 0; attempt < tries; ++attempt) {
        int fd = ::openat(folder, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            return fd;
        // Only a name already taken is worth another try; any other error ends the loop with errno
        // still set for the message below.
        if (errno != EEXIST)
            break;
        struct stat info;
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // The entry vanished between the two calls, so the name may be free now.
            if (errno == ENOENT)
                continue;
            break;
        }
        bool left_behind =
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
        if (!left_behind) {
            why = why_taken(info);
            return -1;
        }
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
            break;
    }
    why = std::strerror(errno);
    return -1;
}

} // namespace

// Writes a temporary beside the file and renames it over the name at the end. A reader therefore
// sees the old content or the new, not a half-written file, and a failure on the way leaves the
// old file as it was. A link standing at the name is itself replaced rather than written through.
bool device_store::store(const std::string& name, const std::vector<uint8_t>& content,
                         std::string& why) const {
    std::string final_path = path(name);
    std::string temporary = name + ".partial";
    std::string reason;
    int fd = make_temporary(fd_, temporary, reason);
    if (fd < 0) {
        why = "cannot write " + path(temporary) + ": " + reason;
        return false;
    }
    size_t done = 0;
    // write may take less than it is given: if 65536 of 100000 bytes go out, the next round sends
    // the remaining 34464. Empty content skips the loop and gives an empty file.
    while (done < content.size()) {
        ssize_t put = ::write(fd, content.data() + done, content.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            why = "cannot write " + path(temporary) + ": " + std::strerror(errno);
            ::close(fd);
            ::unlinkat(fd_, temporary.c_str(), 0);
            return false;
        }
        done += static_cast<size_t>(put);
    }
    // close can report a write error that came late, so the rename is tried only after it
    // succeeds. In either failure the temporary is removed.
    if (::close(fd) != 0 || ::renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) {
        why = "cannot replace " + final_path + ": " + std::strerror(errno);
        ::unlinkat(fd_, temporary.c_str(), 0);
        return false;
    }
    return true;
}

// A file that is already gone counts as success. Without AT_REMOVEDIR a folder at the name is not
// removed but reported as an error.
bool device_store::remove(const std::string& name, std::string& why) const {
    if (::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT)
        return true;
    why = "cannot remove " + path(name) + ": " + std::strerror(errno);
    return false;
}

int device_store::open_output(const std::string& name, bool append, std::string& why) const {
    std::string reason;
    // Emptied only once judged: a truncating open would empty whatever a
    // name another user put there leads to before it could be refused.
    int fd = open_at(name, O_WRONLY | O_CREAT | (append ? O_APPEND : 0), reason);
    // A file that cannot be emptied is treated like one that cannot be opened, or new output would
    // be mixed with old content.
    if (fd >= 0 && !append && ::ftruncate(fd, 0) != 0) {
        reason = name + ": " + std::strerror(errno);
        ::close(fd);
        fd = -1;
    }
    if (fd < 0)
        why = reason;
    return fd;
}
