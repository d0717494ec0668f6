// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of both builds, as NUL-separated fields, run in-process
// as main runs it, in a scratch folder that holds a ROM, a patch, a save and
// a mempak image, with a device that never answers. Byte 0 picks the build
// (bit 0: the parallel port's); the fields follow it. A field with a '/' is
// skipped: every name stays inside the scratch folder.
//
// Properties: the run ends with status 0 only for --help or --version alone,
// and 1 otherwise; every other run prints the build's banner first; the
// first unknown switch before the file name is named as invalid; no file of
// the folder changes, and nothing appears in it but a file the command line
// names.

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "answering_driver.h"
#include "fuzz_scratch.h"
#include "in_process_end.h"
#include "job/link_variant.h"
#include "job/options.h"

namespace {

constexpr const char* TARGET = "command line";
constexpr size_t MAX_FIELDS = 12;

struct seeded_file {
    const char* name;
    byte_string bytes;
};

std::vector<seeded_file> seeded;
std::string folder;
int first_folder = -1; // where the fuzzer itself works

byte_string n64_rom(size_t size) {
    byte_string rom(size, 0x5A);
    const uint8_t header[] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(header), std::end(header), rom.begin());
    return rom;
}

byte_string mempak_image() {
    byte_string image(4160 + 64, 0x11);
    const char mark[] = "123-456-STD";
    std::copy(mark, mark + std::strlen(mark), image.begin());
    return image;
}

byte_string text_bytes(const std::string& text) {
    return byte_string(text.begin(), text.end());
}

bool is_option(const std::string& field) {
    for (int i = 0; i < option_count(); ++i)
        if (field == option_text(i))
            return true;
    return false;
}

// The first argument before the file that starts with '-' and is no option.
const std::string* first_invalid_switch(const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        if (field.empty() || field[0] != '-')
            return nullptr;
        if (!is_option(field))
            return &field;
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = scratch_path("work");
    first_folder = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (mkdir(folder.c_str(), 0700) != 0 || first_folder < 0)
        property_broken(TARGET, "cannot make " + folder);
    seeded = {
        {"rom.z64", n64_rom(4096)},
        {"patch.ips",
         text_bytes(std::string("PATCH") + std::string("\0\0\x10\0\x02", 5) + "AB" + "EOF")},
        {"game.sra", byte_string(512, 0x33)},
        {"pak.mpk", mempak_image()},
        {"boot.bin", byte_string(256, 0x44)},
    };
    for (const seeded_file& file : seeded)
        write_bytes(folder + "/" + file.name, file.bytes);
    port_driver_override(&answering_port_driver);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const link_operations& link = data[0] & 1 ? lpt_link_operations : card_link_operations;
    std::vector<std::string> fields;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    for (size_t at = 0; at <= rest.size() && fields.size() < MAX_FIELDS;) {
        size_t end = std::min(rest.find('\0', at), rest.size());
        fields.push_back(rest.substr(at, end - at));
        at = end + 1;
    }
    if (rest.empty())
        fields.clear();
    for (const std::string& field : fields)
        if (field.find('/') != std::string::npos)
            return 0;

    begin_capturing_output();
    answer_ports_from(nullptr, 0, 0);
    // The run's names are the folder's; the fuzzer's own, outside it.
    if (chdir(folder.c_str()) != 0)
        property_broken(TARGET, "cannot work in " + folder);
    int status = run_build_in_process(link, fields);
    if (fchdir(first_folder) != 0)
        property_broken(TARGET, "cannot go back to the fuzzer's folder");
    std::string output = captured_output();

    bool help_or_version =
        fields.size() == 1 && (fields[0] == "--help" || fields[0] == "--version");
    if (status != (help_or_version ? 0 : 1))
        property_broken(TARGET, "a run with a device that never answers ended with status " +
                                    std::to_string(status));
    if (!help_or_version && output.rfind(link.banner, 0) != 0)
        property_broken(TARGET, "the run did not begin with the banner: " + output);
    if (const std::string* invalid = first_invalid_switch(fields);
        invalid && !help_or_version &&
        output.find("\nInvalid switch: " + *invalid + "\n") == std::string::npos)
        property_broken(TARGET, "the invalid switch " + *invalid + " was not named: " + output);

    for (const seeded_file& file : seeded) {
        byte_string now;
        if (!read_bytes(folder + "/" + file.name, now) || now != file.bytes)
            property_broken(TARGET, std::string(file.name) + " was changed or removed");
    }
    for (const std::string& name : folder_names(folder)) {
        bool expected = std::any_of(seeded.begin(), seeded.end(),
                                    [&](const seeded_file& f) { return name == f.name; }) ||
                        std::find(fields.begin(), fields.end(), name) != fields.end();
        if (!expected)
            property_broken(TARGET, "the run left " + name + " in its folder");
        if (std::none_of(seeded.begin(), seeded.end(),
                         [&](const seeded_file& f) { return name == f.name; }))
            remove_tree(folder + "/" + name, true);
    }
    return 0;
}
