// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/unix_listener.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Claims a filesystem path for one server and accepts stream connections on it. Listening takes
// the lock first, then clears away a socket that refuses connections, then binds, sets the mode
// and notes the device and inode of what it made. Cleanup compares those notes with what is at the
// path now and unlinks only what still matches. Both descriptors start at -1, which means there is
// nothing to close.
enum class socket_state { stale, live, unknown };

// Asks the socket whether a server listens on it: a live one takes the
// connection, or has its queue full; a socket left behind refuses it. The
// asking connection closes at once, without a request.
socket_state probe_socket(const sockaddr_un& address, std::string& error) {
    // Non-blocking, so that a server with a full queue answers EAGAIN at once instead of holding
    // up the probe.
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return socket_state::unknown;
    }
    int answer = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Kept before close, which may overwrite errno.
    int why = errno;
    ::close(probe);
    if (answer == 0 || why == EAGAIN)
        return socket_state::live;
    if (why == ECONNREFUSED)
        return socket_state::stale;
    // Any other answer, such as EACCES, proves neither case, so the caller must leave the socket
    // alone.
    error = std::string("cannot tell whether a server listens on ") + address.sun_path + ": " +
            std::strerror(why);
    return socket_state::unknown;
}

} // namespace

void remove_listener_files(const listener_files& files) {
    struct stat info;
    // An empty name means the file was never made. lstat looks at the name itself, so a symbolic
    // link put there since does not match through its target.
    if (files.socket[0] && ::lstat(files.socket, &info) == 0 &&
        info.st_dev == files.socket_device && info.st_ino == files.socket_inode)
        ::unlink(files.socket);
    // The socket goes before the lock: once the lock's name is gone, another server can make and
    // lock a new file there, and must not find this one's socket.
    if (files.lock[0] && ::lstat(files.lock, &info) == 0 && info.st_dev == files.lock_device &&
        info.st_ino == files.lock_inode)
        ::unlink(files.lock);
}

unix_listener::~unix_listener() {
    if (fd_ >= 0)
        ::close(fd_);
    // The lock goes last, once nothing of this server is left at the path.
    remove_listener_files(files_);
    if (lock_fd_ >= 0)
        ::close(lock_fd_);
}

// The lock file is opened, never followed as a link, and locked without
// waiting; a lock taken on a file that was removed or replaced in between
// (by a server ending) is no lock of the path's, and is taken again.
bool unix_listener::take_lock(const std::string& path, std::string& error) {
    std::string lock_path = path + ".lock";
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(lock_path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = "cannot make the lock " + lock_path + ": " + std::strerror(errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK)
                error = "a port server is already serving on " + path +
                        "; stop it first, or serve on another path";
            else
                error = "cannot lock " + lock_path + ": " + std::strerror(why);
            return false;
        }
        struct stat held, named;
        // Example: this process opens the old lock file, then the ending server unlinks it and
        // closes. The flock succeeds, but the name is now missing or has another inode, so the
        // loop opens it afresh.
        if (::fstat(fd, &held) == 0 && ::lstat(lock_path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            lock_fd_ = fd;
            // Fits on Linux: listen lets through at most 107 bytes, and ".lock" with its null adds
            // 6, which makes 113 of the buffer's 116.
            std::memcpy(files_.lock, lock_path.c_str(), lock_path.size() + 1);
            files_.lock_device = held.st_dev;
            files_.lock_inode = held.st_ino;
            return true;
        }
        ::close(fd);
    }
    error = "cannot lock " + lock_path + ": it is made and removed again as it is locked";
    return false;
}

bool unix_listener::listen(const std::string& path, unsigned mode, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A length equal to the array is refused too, which leaves room for the terminating null.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "socket path " + path + " is empty or longer than " +
                std::to_string(sizeof address.sun_path - 1) + " bytes";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Taken before the first look at the socket, so that two servers cannot both find it stale and
    // one unlink what the other has just bound. A failure further down keeps the lock until the
    // destructor runs.
    if (!take_lock(path, error))
        return false;
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) {
        // lstat does not follow links, so a symbolic link to a socket is refused here as well.
        if (!S_ISSOCK(info.st_mode)) {
            error = path + " exists and is not a socket";
            return false;
        }
        switch (probe_socket(address, error)) {
        case socket_state::live:
            error = "a port server is already serving on " + path +
                    "; stop it first, or serve on another path";
            return false;
        // probe_socket has already set error.
        case socket_state::unknown:
            return false;
        case socket_state::stale:
            break;
        }
        if (::unlink(path.c_str()) != 0) {
            error = "cannot remove the old socket " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    // Made for the server's user alone, and only then opened as far as mode
    // says: no umask lets another user in before that.
    mode_t umask_before = ::umask(0177);
    int bound = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Carried past the umask call so that the message below names bind's own failure.
    int bind_error = errno;
    ::umask(umask_before);
    errno = bind_error;
    // The order matters: listen comes last, so no client can connect before the mode is set. errno
    // is that of the first step to fail.
    if (bound != 0 || (mode != 0600 && ::chmod(path.c_str(), mode) != 0) || ::listen(fd_, 4) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        // Only a socket bound here is removed; when bind fails, whatever holds the path is not
        // ours.
        if (bound == 0)
            ::unlink(path.c_str());
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Until this identity is noted, files_.socket stays empty and cleanup leaves the path alone.
    if (::lstat(path.c_str(), &info) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    std::memcpy(files_.socket, path.c_str(), path.size() + 1);
    files_.socket_device = info.st_dev;
    files_.socket_inode = info.st_ino;
    path_ = path;
    return true;
}

int unix_listener::accept(std::string& error) {
    for (;;) {
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            return client;
        // A signal or a client that gave up while queued says nothing against the listening
        // socket, so the wait goes on.
        if (errno != EINTR && errno != ECONNABORTED) {
            error = std::string("cannot accept a connection: ") + std::strerror(errno);
            return -1;
        }
    }
}

bool unix_listener::peer_user(int connection, unsigned& uid) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    uid = credentials.uid;
    return true;
}
