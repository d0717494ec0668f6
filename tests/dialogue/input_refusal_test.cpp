// SPDX-License-Identifier: GPL-3.0-or-later
// Files that are read (an upload's data, a ROM, a patch) must be regular
// files whose length is their content: anything else is refused before the
// device hears a byte, never waited on, never measured wrong.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "program_session.h"

namespace {

namespace fs = std::filesystem;

constexpr off_t TWO_GIB = off_t{1} << 31;

enum class input_kind { fifo, zero_device, folder, kernel_file, two_gib, link_loop, missing };

struct kind_row {
    const char* name;
    input_kind kind;
    std::string (*message)(const std::string& name);
};

// Makes the input and returns the name to give cd64; empty when this
// machine cannot (the reason in *why).
std::string make_input(input_kind kind, const program_session& sim, std::string* why) {
    std::string path = sim.file("input");
    switch (kind) {
    case input_kind::fifo:
        mkfifo(path.c_str(), 0600);
        return path;
    case input_kind::zero_device:
        if (getuid() != 0 || mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) {
            *why = "needs root to make a device node";
            return "";
        }
        return path;
    case input_kind::folder:
        fs::create_directory(path);
        return path;
    case input_kind::kernel_file:
        return "/proc/self/stat";
    case input_kind::two_gib:
        write_file(path, {});
        fs::resize_file(path, TWO_GIB); // sparse: takes no room
        return path;
    case input_kind::link_loop:
        fs::create_symlink("input", path);
        return path;
    case input_kind::missing:
        return path;
    }
    return "";
}

const kind_row kinds[] = {
    {.name = "fifo",
     .kind = input_kind::fifo,
     .message = [](const std::string& name) { return "\n" + name + " is not a regular file!\n"; }},
    {.name = "zero_device",
     .kind = input_kind::zero_device,
     .message = [](const std::string& name) { return "\n" + name + " is not a regular file!\n"; }},
    {.name = "folder",
     .kind = input_kind::folder,
     .message = [](const std::string& name) { return "\n" + name + " is not a regular file!\n"; }},
    {.name = "kernel_file",
     .kind = input_kind::kernel_file,
     .message =
         [](const std::string& name) {
             return "\nThe length of " + name +
                    " cannot be measured: it is not a file stored on disk!\n";
         }},
    {.name = "two_gib",
     .kind = input_kind::two_gib,
     .message =
         [](const std::string& name) { return "\n" + name + " is too large: 2 GiB or more!\n"; }},
    {.name = "link_loop",
     .kind = input_kind::link_loop,
     .message =
         [](const std::string& name) { return "\n" + name + " is a loop of symbolic links!\n"; }},
    {.name = "missing",
     .kind = input_kind::missing,
     .message =
         [](const std::string& name) {
             return "\nCould not open " + name + "!\nNo such file or directory\n";
         }},
};

enum class input_role { upload, rom, patch };

struct role_row {
    const char* name;
    input_role role;
};

const role_row roles[] = {
    {.name = "upload", .role = input_role::upload},
    {.name = "rom", .role = input_role::rom},
    {.name = "patch", .role = input_role::patch},
};

void PrintTo(const kind_row& row, std::ostream* os) {
    *os << row.name;
}
void PrintTo(const role_row& row, std::ostream* os) {
    *os << row.name;
}

using refusal_case = std::tuple<kind_row, role_row>;

class RefusedInput : public ::testing::TestWithParam<refusal_case> {};

TEST_P(RefusedInput, IsRefusedBeforeTheDeviceHearsAByte) {
    const auto& [kind, role] = GetParam();
    program_session sim;
    bytes sram = read_file(sim.device_file("sram.bin"));
    std::string why;
    std::string input = make_input(kind.kind, sim, &why);
    if (input.empty())
        GTEST_SKIP() << why;
    std::vector<std::string> args;
    switch (role.role) {
    case input_role::upload:
        args = {"-loadsram", input};
        break;
    case input_role::rom:
        args = {"-loadrom", input};
        break;
    case input_role::patch:
        write_file(sim.file("game.z64"), pattern_bytes(4096, 51));
        args = {"-loadrom", sim.file("game.z64"), input};
        break;
    }

    program_result r = sim.run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, banner + kind.message(input));
    EXPECT_TRUE(sim.wire().empty());
    EXPECT_EQ(read_file(sim.device_file("sram.bin")), sram);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusedInput,
                         ::testing::Combine(::testing::ValuesIn(kinds), ::testing::ValuesIn(roles)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_as_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
