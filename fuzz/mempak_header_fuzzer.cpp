// SPDX-License-Identifier: GPL-3.0-or-later
// The data file of a mempak restore, its first bytes as anyone may have
// written them, restored as -loadmem2 does by one call of the transfer
// library (job/transfer.h) over either link, in-process, to the
// simulated CD64. Bytes 0-1 of an input (little-endian, 13 bits) are a count
// of zero bytes put after the rest, so that files longer than an input (a
// 4160-byte image header and the data behind it) are reached; byte 2 bit 0
// picks the parallel port's build; the file is the rest, then the zeros.
//
// Properties: a file that begins with the image header's mark and is too
// short for the header is refused with its message; a run that succeeds has
// put exactly the file's bytes after its header (the whole file when it has
// none) into the device's mempak 2; a run that fails has left it as it was.

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_scratch.h"
#include "in_process_end.h"
#include "job/transfer.h"
#include "pristine_device.h"
#include "sim/sim_device.h"

namespace {

constexpr const char* TARGET = "mempak header";
constexpr char MARK[] = "123-456-STD";
constexpr size_t MARK_SIZE = sizeof MARK - 1;
constexpr size_t HEADER_SIZE = 4160;

pristine_device* device = nullptr;
std::string pak;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    device = new pristine_device(scratch_path("device"));
    pak = scratch_path("pak.mpk");
    setenv("CD64_IO", ("sim:" + device->dir()).c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    size_t zeros = (data[0] | data[1] << 8) & 0x1FFF;
    const link_variant_kind link = data[2] & 1 ? LINK_LPT : LINK_CARD;
    byte_string file(data + 3, data + size);
    file.resize(file.size() + zeros, 0);
    write_bytes(pak, file);
    device->restore();
    byte_string mempak_before;
    read_bytes(device->dir() + "/mempak2.bin", mempak_before);

    begin_capturing_output();
    // -loadmem2 FILE, as a call of the transfer library.
    const transfer_request request = {
        .link = link,
        .command_code = CMD_LOAD_MEMPAK,
        .data_file_name = pak.c_str(),
        .patch_names = nullptr,
        .patch_name_count = 0,
        .mempak_number = 1,
        .slow_mode = false,
        .transfer_only = false,
        .port_base = operations_of_link(link).default_port_base,
        .driver = nullptr,
        .typed_count = 0,
        .typed = nullptr,
        .file_index = 0,
        .events = {},
    };
    int status = cd64_transfer(request).status;
    std::string output = captured_output();

    bool marked = file.size() >= MARK_SIZE && std::memcmp(file.data(), MARK, MARK_SIZE) == 0;
    if (marked && file.size() < HEADER_SIZE &&
        (status != 1 ||
         output.find(pak + " is too short for the mempak image header it begins with!") ==
             std::string::npos))
        property_broken(TARGET,
                        "a marked file too short for its header was not refused: " + output);
    byte_string held;
    if (!read_bytes(device->dir() + "/mempak2.bin", held))
        property_broken(TARGET, "the device's mempak 2 is gone");
    if (status == 0) {
        byte_string expected(file.begin() + (marked ? HEADER_SIZE : 0), file.end());
        if (held != expected)
            property_broken(TARGET, "the device holds " + std::to_string(held.size()) +
                                        " bytes that are not the " +
                                        std::to_string(expected.size()) +
                                        " bytes of the file after its header");
    } else if (held != mempak_before) {
        property_broken(TARGET, "a failed restore changed the device's mempak 2: " + output);
    }
    return 0;
}
