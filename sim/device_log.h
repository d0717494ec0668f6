// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// device.log: one plain-English line for each thing the device was told to
// do, turned down, or found wrong, appended across sessions.

#include "sim/device_store.h"

#include <cstdio>
#include <string>

class device_log {
  public:
    device_log() = default;
    ~device_log();
    device_log(const device_log&) = delete;
    device_log& operator=(const device_log&) = delete;

    // Opens the log of the device's folder to append to, made if missing.
    bool open(const device_store& store, std::string& error);
    // Each line reaches the file at once: a session that is killed keeps
    // what it logged.
    void write(const std::string& line);

  private:
    std::FILE* file_ = nullptr;
};
