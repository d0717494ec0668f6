// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Unix-domain stream socket the port server listens on.
//
// A server holds PATH.lock (flock) for its whole life, and only the holder
// takes over a socket left behind at PATH: two servers started together on a
// stale socket cannot both serve. At its end a server removes the socket
// and the lock only while they are still the ones it made (same device and
// inode), never another server's that took the path since.

#include <string>
#include <sys/stat.h>
#include <sys/un.h>

// What a listener made, to remove at its end: kept in plain memory, so that a
// signal handler can remove it too.
struct listener_files {
    char socket[sizeof(sockaddr_un::sun_path)] = {};
    dev_t socket_device = 0;
    ino_t socket_inode = 0;
    char lock[sizeof(sockaddr_un::sun_path) + 8] = {};
    dev_t lock_device = 0;
    ino_t lock_inode = 0;
};

// Removes each of files that is still the one made; async-signal-safe.
void remove_listener_files(const listener_files& files);

class unix_listener {
  public:
    unix_listener() = default;
    ~unix_listener();
    unix_listener(const unix_listener&) = delete;
    unix_listener& operator=(const unix_listener&) = delete;

    // Takes over a socket left behind by an earlier server, but never one
    // that a live server still answers or whose lock a server holds, and
    // never a file of another kind. The socket gets mode, whatever the umask.
    bool listen(const std::string& path, unsigned mode, std::string& error);
    const std::string& path() const { return path_; }
    const listener_files& files() const { return files_; }
    // The next connection, or -1 with error set.
    int accept(std::string& error);
    // The user on the other end of a connection, as the kernel knows it.
    static bool peer_user(int connection, unsigned& uid);

  private:
    bool take_lock(const std::string& path, std::string& error);

    int fd_ = -1;
    int lock_fd_ = -1;
    std::string path_;
    listener_files files_;
};
