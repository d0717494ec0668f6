// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: cd64-rom convert in-process onto every kind of target,
// with any one of its file calls failing. An input is:
//   byte 0: the target (see target_kinds), byte 1: the order to write,
//   byte 2: bit 0 --trim, byte 3: which file call fails (0: none), byte 4:
//   with which errno value (of failed_errors); the rest: the image read.
// Properties: the run ends with status 0 or 1; every line it prints is
// "cd64-rom: ..." and names no empty file; a success leaves in the target
// the image converted, and a failure an existing target as it was and a
// new one unmade; no temporary and no descriptor is left, and any other
// file the run leaves is one its message names.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "file_call_plan.h"
#include "fuzz_scratch.h"
#include "n64/byte_order.h"
#include "n64/overdump.h"
#include "rom/rom_command_line.h"
#include "rom/rom_convert.h"

namespace {

constexpr const char* TARGET = "convert_target";

enum class target_kind {
    new_name,
    existing_file,
    folder,
    fifo_without_reader,
    dangling_link,
    link_to_existing_file,
    link_loop,
    kernel_file,
    name_too_long,
    under_a_file,
    trailing_slash,
    missing_folder,
};
constexpr int target_kinds = 12;
constexpr int failed_errors[] = {EIO, ENOSPC, EDQUOT, EINTR, EACCES, ENOENT, EROFS, EFBIG};

constexpr n64_byte_order orders[] = {n64_byte_order::native, n64_byte_order::byte_swapped,
                                     n64_byte_order::little_endian};

// The target's name, after making what it names.
std::string make_target(target_kind kind, const std::string& folder, const byte_string& old) {
    std::string file = folder + "/out";
    switch (kind) {
    case target_kind::new_name:
        return file;
    case target_kind::existing_file:
        write_bytes(file, old);
        return file;
    case target_kind::folder:
        mkdir(file.c_str(), 0755);
        return file;
    case target_kind::fifo_without_reader:
        mkfifo(file.c_str(), 0600);
        return file;
    case target_kind::dangling_link:
        symlink("nothing-here", file.c_str());
        return file;
    case target_kind::link_to_existing_file:
        write_bytes(folder + "/real", old);
        symlink("real", file.c_str());
        return file;
    case target_kind::link_loop:
        symlink("out", file.c_str());
        return file;
    case target_kind::kernel_file:
        return "/proc/self/comm";
    case target_kind::name_too_long:
        return folder + "/" + std::string(300, 'n');
    case target_kind::under_a_file:
        write_bytes(file, old);
        return file + "/inner";
    case target_kind::trailing_slash:
        return file + "/";
    case target_kind::missing_folder:
        return folder + "/no-such-folder/out";
    }
    return file;
}

// What convert should write: the image in native order, trimmed, in `to`.
bool expected_image(byte_string image, n64_byte_order to, bool trim, byte_string& out) {
    auto order = n64_image_order(image);
    if (!order || !n64_order_fits_length(*order, image.size()))
        return false;
    n64_swap_to_native(*order, image);
    if (trim)
        image.resize(n64_find_overdump(image).kept_bytes);
    if (!n64_order_fits_length(to, image.size()))
        return false;
    n64_swap_from_native(to, image);
    out = image;
    return true;
}

void check_lines(const std::string& text, const std::string& all) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            property_broken(TARGET, "a line without its end: " + all);
        std::string line = text.substr(at, end - at);
        if (line.rfind("cd64-rom: ", 0) != 0)
            property_broken(TARGET, "a line not from cd64-rom: " + all);
        if (line.find("kept in ;") != std::string::npos || line.ends_with("kept in") ||
            line.ends_with("kept in "))
            property_broken(TARGET, "a kept file without a name: " + all);
        at = end + 1;
    }
}

int descriptors() {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    auto kind = static_cast<target_kind>(data[0] % target_kinds);
    n64_byte_order to = orders[data[1] % 3];
    bool trim = data[2] & 1;
    long fail_at = data[3];
    int error = failed_errors[data[4] % std::size(failed_errors)];
    byte_string image(data + 5, data + size);

    std::string folder = scratch_path("box"), tmp = scratch_path("tmp");
    remove_tree(folder, true);
    remove_tree(tmp, true);
    mkdir(folder.c_str(), 0755);
    mkdir(tmp.c_str(), 0755);
    setenv("TMPDIR", tmp.c_str(), 1);
    write_bytes(scratch_path("in.z64"), image);
    byte_string old = {'o', 'l', 'd'};
    std::string target = make_target(kind, folder, old);
    std::vector<std::string> before = folder_names(folder);

    rom_request request;
    request.subcommand = rom_subcommand::convert;
    request.to = to;
    request.trim = trim;
    request.files = {scratch_path("in.z64"), target};
    std::ostringstream out, err;
    int open_before = descriptors();
    file_call_plan plan;
    plan.fail_at = fail_at;
    plan.error = error;
    int status;
    {
        planned_file_calls seam(plan);
        status = convert_image(request, out, err);
    }
    std::string said = out.str() + err.str();
    if (status != 0 && status != 1)
        property_broken(TARGET, "status " + std::to_string(status) + ": " + said);
    if (descriptors() != open_before)
        property_broken(TARGET, "a descriptor was left open: " + said);
    check_lines(out.str(), said);
    check_lines(err.str(), said);

    std::string written = kind == target_kind::link_to_existing_file ? folder + "/real" : target;
    bool regular_target = kind == target_kind::new_name || kind == target_kind::existing_file ||
                          kind == target_kind::dangling_link ||
                          kind == target_kind::link_to_existing_file;
    if (kind == target_kind::dangling_link)
        written = folder + "/nothing-here";
    byte_string now;
    bool there = regular_target && read_bytes(written, now); // a FIFO is never read
    byte_string expected;
    bool convertible = expected_image(image, to, trim, expected);
    if (status == 0) {
        if (!regular_target || !convertible)
            property_broken(TARGET, "a success where none can be: " + said);
        if (!there || now != expected)
            property_broken(TARGET, "the target does not hold the image converted: " + said);
    } else if (regular_target) {
        bool existed =
            kind == target_kind::existing_file || kind == target_kind::link_to_existing_file;
        if (existed && (!there || now != old))
            property_broken(TARGET, "a failed run changed the existing target: " + said);
        if (!existed && there)
            property_broken(TARGET, "a failed run made the target: " + said);
    }
    for (const std::string& place : {folder, tmp})
        for (const std::string& name : folder_names(place)) {
            if (place == folder && std::find(before.begin(), before.end(), name) != before.end())
                continue;
            if (status == 0 && place + "/" + name == written)
                continue;
            if (name.rfind(".cd64-", 0) == 0)
                property_broken(TARGET, "a temporary was left: " + name + ": " + said);
            if (said.find(place + "/" + name) == std::string::npos)
                property_broken(TARGET, "the run left " + name + " unannounced: " + said);
        }
    return 0;
}
