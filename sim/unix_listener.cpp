#include "sim/unix_listener.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

enum class socket_state { stale, live, unknown };

// Asks the socket whether a server listens on it: a live one takes the
// connection, or has its queue full; a socket left behind refuses it. The
// asking connection closes at once, without a request.
socket_state probe_socket(const sockaddr_un& address, std::string& error) {
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return socket_state::unknown;
    }
    int answer = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int why = errno;
    ::close(probe);
    if (answer == 0 || why == EAGAIN)
        return socket_state::live;
    if (why == ECONNREFUSED)
        return socket_state::stale;
    error = std::string("cannot tell whether a server listens on ") + address.sun_path + ": " +
            std::strerror(why);
    return socket_state::unknown;
}

} // namespace

unix_listener::~unix_listener() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    ::unlink(path_.c_str());
}

bool unix_listener::listen(const std::string& path, unsigned mode, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "socket path " + path + " is empty or longer than " +
                std::to_string(sizeof address.sun_path - 1) + " bytes";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            error = path + " exists and is not a socket";
            return false;
        }
        switch (probe_socket(address, error)) {
        case socket_state::live:
            error = "a port server is already serving on " + path +
                    "; stop it first, or serve on another path";
            return false;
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
    int bind_error = errno;
    ::umask(umask_before);
    errno = bind_error;
    if (bound != 0 || (mode != 0600 && ::chmod(path.c_str(), mode) != 0) || ::listen(fd_, 4) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        if (bound == 0)
            ::unlink(path.c_str());
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = path;
    return true;
}

int unix_listener::accept(std::string& error) {
    for (;;) {
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            return client;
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
