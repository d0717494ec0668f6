// SPDX-License-Identifier: GPL-3.0-or-later
#include "pristine_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include "sim/sim_device.h"

namespace {

// -1 for a file that is not there.
long long changed_ns(const std::string& path, long long* size) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return -1;
    *size = info.st_size;
    // Seconds and nanoseconds become one number, so that two writes within the same second can
    // still be told apart.
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

} // namespace

pristine_device::pristine_device(std::string dir) : dir_(std::move(dir)) {
    std::string error;
    if (!sim_device_init(dir_, sim_cartridge_min_bytes, error))
        property_broken("pristine device", "cannot make the simulated CD64: " + error);
    // The bytes and times recorded here are what restore() compares with and writes back.
    for (const std::string& name : folder_names(dir_)) {
        kept_file& kept = files_[name];
        long long size = 0;
        read_bytes(dir_ + "/" + name, kept.bytes);
        kept.changed_ns = changed_ns(dir_ + "/" + name, &size);
    }
}

// Files the session added go first, then each recorded file is compared and, if it differs,
// rewritten.
void pristine_device::restore() {
    for (const std::string& name : folder_names(dir_))
        if (!files_.count(name))
            remove_tree(dir_ + "/" + name, true);
    for (auto& [name, kept] : files_) {
        std::string path = dir_ + "/" + name;
        long long size = -1;
        long long now = changed_ns(path, &size);
        // A missing file leaves both values at -1, which no recorded size equals, so it is written
        // again.
        if (now == kept.changed_ns && size == static_cast<long long>(kept.bytes.size()))
            continue;
        remove_tree(path, true); // a folder a session may have put in its place
        write_bytes(path, kept.bytes);
        // Rewriting gives the file a new time. Without recording it, every later restore would
        // take the file for changed.
        kept.changed_ns = changed_ns(path, &size);
    }
}
