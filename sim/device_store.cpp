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

bool device_store::holds(const std::string& name) const {
    struct stat info;
    return ::stat(path(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool device_store::load(const std::string& name, std::vector<uint8_t>& content,
                        std::string& why) const {
    content.clear();
    int fd = ::open(path(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ENOENT ? name + " is absent" : name + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        content.reserve(static_cast<size_t>(info.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = name + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        content.insert(content.end(), chunk, chunk + got);
    }
    ::close(fd);
    return true;
}

bool device_store::store(const std::string& name, const std::vector<uint8_t>& content,
                         std::string& why) const {
    std::string final_path = path(name);
    std::string temporary = final_path + ".partial";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < content.size()) {
        ssize_t put = ::write(fd, content.data() + done, content.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            why = "cannot write " + temporary + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        done += static_cast<size_t>(put);
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), final_path.c_str()) != 0) {
        why = "cannot replace " + final_path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool device_store::remove(const std::string& name, std::string& why) const {
    if (::unlink(path(name).c_str()) == 0 || errno == ENOENT)
        return true;
    why = "cannot remove " + path(name) + ": " + std::strerror(errno);
    return false;
}
