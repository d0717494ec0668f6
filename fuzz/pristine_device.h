// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A simulated CD64's folder, made once with the smallest cartridge, and put
// back as it was made after each input: only the files a session changed,
// added or removed are touched, so that an input costs a few stats and not
// a whole device's files.

#include <map>
#include <string>

#include "fuzz_scratch.h"

class pristine_device {
  public:
    explicit pristine_device(std::string dir);
    const std::string& dir() const { return dir_; }
    void restore();

  private:
    struct kept_file {
        byte_string bytes;
        long long changed_ns;
    };
    std::string dir_;
    std::map<std::string, kept_file> files_;
};
