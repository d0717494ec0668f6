// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/device_log.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

device_log::~device_log() {
    if (file_)
        std::fclose(file_);
}

// The store's reason names the file but not its folder, so the folder is put in front here.
bool device_log::open(const device_store& store, std::string& error) {
    std::string why;
    int fd = store.open_output(device_file::log, true, why);
    // Until fdopen succeeds nothing else owns the descriptor, so a failure has to close it here.
    if (fd >= 0 && !(file_ = ::fdopen(fd, "a"))) {
        why = std::string(device_file::log) + ": " + std::strerror(errno);
        ::close(fd);
    }
    if (!file_) {
        error = "cannot open " + store.dir() + "/" + why;
        return false;
    }
    return true;
}

// Without an open log the line is dropped silently.
void device_log::write(const std::string& line) {
    if (!file_)
        return;
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}
