#include "sim/device_log.h"

#include <cerrno>
#include <cstring>

device_log::~device_log() {
    if (file_)
        std::fclose(file_);
}

bool device_log::open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "ae");
    if (!file_) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void device_log::write(const std::string& line) {
    if (!file_)
        return;
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}
