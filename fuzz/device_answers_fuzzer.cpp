// SPDX-License-Identifier: GPL-3.0-or-later
// The PC side of both builds against a device that answers anything: every
// command, in normal and slow mode, as one call of the transfer library
// (job/transfer.h) in this process, through
// a port driver that answers each read with the next byte of the input
// (answering_driver.h), in a scratch folder.
//
// Byte 0 of an input chooses the run: bit 0 the parallel port's build, bits
// 1-4 the command (commands[] below), bit 5 slow mode (-s), bit 6 a save's
// target already there, bit 7 -t; the rest are the device's answers.
//
// Properties: the run ends with status 0 exactly when the device's answers
// made a whole, successful dialogue for the command, as an independent model
// of the device's side holds it (device_answers_model.h), and then "Done!"
// is the last line (a dump's is followed by how to check it); a save that
// succeeded holds exactly the data the device sent; an existing target
// keeps its bytes unless the run succeeded, and a failed run makes no
// target; no input file changes, and nothing is left in the folder but the
// target and, after a failed run that names it, the unverified bytes it kept.

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "answering_driver.h"
#include "device_answers_model.h"
#include "fuzz_scratch.h"
#include "in_process_end.h"
#include "job/transfer.h"

namespace {

constexpr const char* TARGET = "device answers";
constexpr uint16_t CARD_BASE = 0x310;
constexpr uint16_t CARD_STATUS = CARD_BASE + 2;
constexpr uint16_t LPT_STATUS = 0x379;
std::string folder;
std::string save_path;

struct command_row {
    const char* option;
    const char* file; // null: none
    uint8_t code;
    int mempak_byte;
    bool patched;
};

// The ROM, the data file and the mempak image (header and data) are made in
// LLVMFuzzerInitialize, in folder; a save's target is save_path.
const command_row commands[16] = {
    {"-loadmem1", "pak.mpk", 1, 0, false},    {"-loadmem", "data.bin", 1, 0xFF, false},
    {"-loadeep", "data.bin", 2, -1, false},   {"-loadsram", "data.bin", 3, -1, false},
    {"-loadflash", "data.bin", 3, -1, false}, {"-loadboot", "data.bin", 5, -1, false},
    {"-loadrom", "rom.z64", 6, -1, true},     {"-loadrom", "rom.z64", 6, -1, false},
    {"-dumpcart", "save.bin", 7, -1, false},  {"-savemem", "save.bin", 8, 0xFF, false},
    {"-savemem3", "save.bin", 8, 2, false},   {"-saveeep", "save.bin", 9, -1, false},
    {"-savesram", "save.bin", 10, -1, false}, {"-saveflash", "save.bin", 11, -1, false},
    {"-runrom", nullptr, 12, -1, false},      {"-runcart", nullptr, 13, -1, false},
};

constexpr size_t MEMPAK_HEADER = 4160;
const byte_string old_save(10, 0x77);
byte_string rom, rom_patched, data_file, mempak_data;
std::vector<std::string> inputs = {"rom.z64", "patch.ips", "data.bin", "pak.mpk"};
std::vector<byte_string> input_bytes;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = scratch_path("work");
    save_path = folder + "/save.bin";
    if (mkdir(folder.c_str(), 0700) != 0)
        property_broken(TARGET, "cannot make " + folder);
    rom.resize(64);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<uint8_t>(i * 7 + 3);
    const uint8_t n64[] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(n64), std::end(n64), rom.begin());
    // One IPS record of two bytes at 0x10.
    std::string ips = std::string("PATCH") + std::string("\0\0\x10\0\x02", 5) + "AB" + "EOF";
    rom_patched = rom;
    rom_patched[0x10] = 'A';
    rom_patched[0x11] = 'B';
    data_file = {1, 2, 3, 250, 251, 0, 9, 8};
    mempak_data = {0x41, 0x42, 0x43, 0xFE};
    byte_string pak(MEMPAK_HEADER, 0);
    const char mark[] = "123-456-STD";
    std::copy(mark, mark + std::strlen(mark), pak.begin());
    pak.insert(pak.end(), mempak_data.begin(), mempak_data.end());
    input_bytes = {rom, byte_string(ips.begin(), ips.end()), data_file, pak};
    for (size_t i = 0; i < inputs.size(); ++i)
        write_bytes(folder + "/" + inputs[i], input_bytes[i]);
    port_driver_override(&answering_port_driver);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    bool lpt = data[0] & 1;
    const command_row& row = commands[(data[0] >> 1) & 15];
    bool slow = data[0] & 0x20;
    bool target_existed = data[0] & 0x40;
    bool transfer_only = data[0] & 0x80;

    std::string file = row.file ? folder + "/" + row.file : "";
    std::string patch = folder + "/patch.ips";
    char* patch_names[] = {patch.data()};
    if (target_existed)
        write_bytes(save_path, old_save);

    const transfer_request request = {
        .link = lpt ? LINK_LPT : LINK_CARD,
        .command_code = row.code,
        .data_file_name = row.file ? file.c_str() : nullptr,
        .patch_names = row.patched ? patch_names : nullptr,
        .patch_name_count = row.patched ? 1 : 0,
        .mempak_number =
            row.mempak_byte >= 0 ? static_cast<uint8_t>(row.mempak_byte) : MEMPAK_NUMBER_NONE,
        .slow_mode = slow,
        .transfer_only = transfer_only,
        .port_base = operations_of_link(lpt ? LINK_LPT : LINK_CARD).default_port_base,
        .driver = nullptr,
        .typed_count = 0,
        .typed = nullptr,
        .file_index = 0,
        .events = {},
    };
    begin_capturing_output();
    answer_ports_from(data + 1, size - 1, lpt ? LPT_STATUS : CARD_STATUS);
    int status = cd64_transfer(request).status;
    std::string output = captured_output();

    dialogue_job job{.parallel_port = lpt,
                     .command_code = row.code,
                     .slow = slow,
                     .transfer_only = transfer_only,
                     .mempak_byte = row.mempak_byte,
                     .upload = {}};
    if (row.code == 6)
        job.upload = row.patched ? rom_patched : rom;
    else if (row.code == 1 && std::strcmp(row.file, "pak.mpk") == 0)
        job.upload = mempak_data;
    else if (row.code < 6)
        job.upload = data_file;
    dialogue_verdict verdict = judge_dialogue(job, recorded_port_accesses(), CARD_BASE);

    if (status != 0 && status != 1)
        property_broken(TARGET, "the run ended with status " + std::to_string(status));
    if ((status == 0) != verdict.complete)
        property_broken(TARGET,
                        std::string(row.option) + (slow ? " -s" : "") +
                            (lpt ? " (parallel port)" : " (card)") + ": status " +
                            std::to_string(status) + ", while the model says " +
                            (verdict.complete ? "the dialogue succeeded"
                                              : "not a whole dialogue: " + verdict.why_not) +
                            "\n" + output);
    // A save that replaced other bytes says after "Done!" where they are
    // kept; a dump's last line says how to check it.
    const std::string kept_line =
        "The old contents of " + save_path + " are kept in " + save_path + "~.\n";
    const std::string check_line =
        row.code == 7 ? "Check the dump: cd64-rom verify " + save_path + "\n" : "";
    bool says_kept = output.ends_with("Done!\n" + kept_line + check_line);
    bool ends_as_it_should = says_kept || output.ends_with("Done!\n" + check_line);
    if (status == 0 && !ends_as_it_should)
        property_broken(TARGET, "a run that succeeded did not end with Done!: " + output);

    byte_string save;
    bool save_there = read_bytes(save_path, save);
    bool downloads = row.code >= 7 && row.code <= 11;
    if (downloads && status == 0 && (!save_there || save != verdict.saved))
        property_broken(TARGET, "the save holds " + std::to_string(save.size()) +
                                    " bytes, not the " + std::to_string(verdict.saved.size()) +
                                    " the device sent");
    if (target_existed && (status != 0 || !downloads) && save != old_save)
        property_broken(TARGET, "a run that did not succeed changed the existing target");
    if (!target_existed && status != 0 && save_there)
        property_broken(TARGET, "a run that did not succeed made the target");
    for (size_t i = 0; i < inputs.size(); ++i) {
        byte_string now;
        if (!read_bytes(folder + "/" + inputs[i], now) || now != input_bytes[i])
            property_broken(TARGET, inputs[i] + " was changed or removed");
    }
    // Bytes that all came but could not be verified may be kept beside the
    // target, under a name of their own, only by a run that failed and said
    // where they are.
    const std::string unverified = "save.bin.unverified-";
    for (const std::string& name : folder_names(folder)) {
        if (name == "save.bin")
            continue;
        if (name == "save.bin~") {
            byte_string previous;
            if (status != 0 || !says_kept || !read_bytes(folder + "/" + name, previous) ||
                previous != old_save)
                property_broken(TARGET, "the run left save.bin~ without the old bytes it says");
            unlink((folder + "/" + name).c_str());
            continue;
        }
        if (name.compare(0, unverified.size(), unverified) == 0) {
            if (status == 0 ||
                output.find("are kept in " + folder + "/" + name + "!") == std::string::npos)
                property_broken(TARGET, "the run left " + name + " beside the target unannounced");
            unlink((folder + "/" + name).c_str());
            continue;
        }
        if (std::find(inputs.begin(), inputs.end(), name) == inputs.end())
            property_broken(TARGET, "the run left " + name + " beside the target");
    }
    unlink(save_path.c_str());
    return 0;
}
