#pragma once
// The Unix-domain stream socket the port server listens on.

#include <string>

class unix_listener {
  public:
    unix_listener() = default;
    ~unix_listener();
    unix_listener(const unix_listener&) = delete;
    unix_listener& operator=(const unix_listener&) = delete;

    // Takes over a socket left behind by an earlier server, but never one
    // that a live server still answers, and never a file of another kind.
    // The socket gets mode, whatever the umask.
    bool listen(const std::string& path, unsigned mode, std::string& error);
    const std::string& path() const { return path_; }
    // The next connection, or -1 with error set.
    int accept(std::string& error);
    // The user on the other end of a connection, as the kernel knows it.
    static bool peer_user(int connection, unsigned& uid);

  private:
    int fd_ = -1;
    std::string path_;
};
