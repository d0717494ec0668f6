// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/byte_order.h"
#include "sim/device_store.h"
#include "sim/fault_script.h"
#include "sim/sample_cartridge.h"
#include "sim/sim_device.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Both limits are themselves allowed. On refusal the error is already worded for the user, so
// callers pass it on unchanged.
bool cartridge_size_fits(size_t cartridge_bytes, std::string& error) {
    if (cartridge_bytes < sim_cartridge_min_bytes || cartridge_bytes > sim_cartridge_max_bytes ||
        cartridge_bytes % 4 != 0) {
        error = "a cartridge of " + std::to_string(cartridge_bytes) +
                " bytes cannot be made: it must be a multiple of 4 from " +
                std::to_string(sim_cartridge_min_bytes) + " to " +
                std::to_string(sim_cartridge_max_bytes);
        return false;
    }
    return true;
}

// Makes the folder, lets device_store judge it, then writes the starting files one by one. It
// stops at the first failure and leaves in place what was written before it, so a failed run can
// leave a partly filled folder.
bool make_device(const std::string& dir, const std::vector<uint8_t>& cartridge,
                 std::string& error) {
    // Checked before the disk is touched, so a refused size leaves no folder behind.
    if (!cartridge_size_fits(cartridge.size(), error))
        return false;
    std::error_code failure;
    std::filesystem::path folder(dir);
    // A bare name such as "dev" has no parent to make; for "a/b/dev" the folders "a/b" are made
    // first.
    if (folder.has_parent_path() && !folder.parent_path().empty())
        std::filesystem::create_directories(folder.parent_path(), failure);
    // The device's folder is its user's alone: one that others may write is
    // refused when it is opened, whatever the umask.
    if (!failure && ::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        failure = std::error_code(errno, std::generic_category());
    if (failure) {
        error = "cannot make " + dir + ": " + failure.message();
        return false;
    }
    // EEXIST was let through above, so dir may be an older folder or even a plain file. Opening
    // the store is what turns down a non-folder, or a folder whose owner or mode is not
    // acceptable.
    device_store store;
    if (!store.open(dir, error))
        return false;
    std::string text = example_fault_script();
    // A vector built from a size alone holds zeros, so the saves start blank. The log starts
    // empty, which also clears the log of a device that stood here before.
    const std::pair<std::string, std::vector<uint8_t>> files[] = {
        {device_file::cartridge, cartridge},
        {device_file::mempak(1), std::vector<uint8_t>(device_size::mempak)},
        {device_file::mempak(2), std::vector<uint8_t>(device_size::mempak)},
        {device_file::mempak(3), std::vector<uint8_t>(device_size::mempak)},
        {device_file::mempak(4), std::vector<uint8_t>(device_size::mempak)},
        {device_file::eeprom, std::vector<uint8_t>(device_size::eeprom)},
        {device_file::sram, std::vector<uint8_t>(device_size::sram)},
        {device_file::flash, std::vector<uint8_t>(device_size::flash)},
        {device_file::log, {}},
        {device_file::faults, std::vector<uint8_t>(text.begin(), text.end())},
    };
    for (const auto& [name, content] : files)
        if (!store.store(name, content, error))
            return false;
    // Leftovers of a former device in the same folder must not show up in the new one. A file that
    // is not there counts as removed, so a fresh folder passes too.
    for (const char* name : {device_file::rom, device_file::bootemu, device_file::transcript,
                             device_file::fault_counts})
        if (!store.remove(name, error))
            return false;
    return true;
}

bool read_image(const std::string& path, std::vector<uint8_t>& image, std::string& error) {
    // A FIFO or device could block or never end: only a file holds an image.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info;
    // The type is asked of the open descriptor, not of the path, so the file judged is the one
    // read. The message is built before close, which could change errno.
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        error = path + " is not a regular file";
        return false;
    }
    image.clear();
    if (!read_to_end(fd, image)) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

// Answers true for a path that does not exist, an empty folder, or one that has cartridge.bin and
// nothing but the device's own names. A folder with only device.log is refused for lack of a
// cartridge, and one with cartridge.bin and notes.txt is refused naming notes.txt.
bool sim_device_folder_free(const std::string& dir, std::string& error) {
    std::error_code failure;
    // exists() gives false both for a missing path and for a failed look; only the error code
    // tells them apart.
    if (!std::filesystem::exists(dir, failure)) {
        if (!failure)
            return true;
        error = "cannot look at " + dir + ": " + failure.message();
        return false;
    }
    if (!std::filesystem::is_directory(dir, failure)) {
        error = dir + " is not a folder";
        return false;
    }
    bool has_cartridge = false;
    bool holds_anything = false;
    std::string other;
    // If the folder cannot be opened the iterator starts at its end and the loop body does not
    // run. The check of failure after the loop must therefore come before holds_anything is used,
    // or an unlistable folder would pass as empty.
    for (const auto& entry : std::filesystem::directory_iterator(dir, failure)) {
        std::string name = entry.path().filename().string();
        holds_anything = true;
        if (name == device_file::cartridge)
            has_cartridge = true;
        else if (!device_file::is_own(name) && other.empty())
            other = name;
    }
    if (failure) {
        error = "cannot list " + dir + ": " + failure.message();
        return false;
    }
    if (!holds_anything || (has_cartridge && other.empty()))
        return true;
    error = dir + " holds files and is no simulated CD64 (" +
            (other.empty() ? std::string("no cartridge.bin") : "it holds " + other) +
            "): its files would be replaced; --force makes the device there all the same";
    return false;
}

// The image is read and its byte order recognized before make_device runs, so a bad image leaves
// dir untouched. The description is filled before the device is made, so it may be set even when
// the result is false.
bool sim_device_init_with_cartridge(const std::string& dir, const std::string& image_path,
                                    sim_cartridge_description& description, std::string& error) {
    try {
        std::vector<uint8_t> image;
        if (!read_image(image_path, image, error))
            return false;
        auto order = n64_image_order(image);
        if (!order) {
            error = image_path + " is not an N64 image (its first bytes are no N64 header's)";
            return false;
        }
        // The cartridge is kept in native order whatever order the file had; the description names
        // the order the file came in.
        n64_swap_to_native(*order, image);
        description = {n64_byte_order_info(*order).name, image.size()};
        return make_device(dir, image, error);
    } catch (const std::exception& failure) {
        error = "cannot make the device in " + dir + ": " + failure.what();
        return false;
    }
}

bool sim_device_init(const std::string& dir, size_t cartridge_bytes, std::string& error) {
    try {
        // The size is checked here as well as in make_device, because the arguments of
        // make_device, the sample image among them, are built before its own check can run.
        return cartridge_size_fits(cartridge_bytes, error) &&
               make_device(dir, make_sample_cartridge(cartridge_bytes), error);
    } catch (const std::exception& failure) {
        error = "cannot make the device in " + dir + ": " + failure.what();
        return false;
    }
}

bool sim_device_init(const std::string& dir, std::string& error) {
    return sim_device_init(dir, sample_cartridge_default_bytes, error);
}
