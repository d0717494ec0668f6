// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "job/job_state.h"
#include "job/rom_job.h"
#include "patch/patch_intake.h"
#include "patch/patch_release.h"
#include "patch/patch_tables.h"
#include "patch/patched_rom_stream.h"

// Sets up and drives the patch code through the global job, which each test starts and leaves in
// its reset state. A test opens a ROM and a patch, takes the patch through intake, loads the
// tables, then reads them with table_of or streams the ROM through them. The job keeps bare
// pointers to names held by the fixture, so those strings must outlive their use.
void PatchTest::SetUp() {
    job_state_reset();
}

void PatchTest::TearDown() {
    // Runs before the loop: it closes the files of counted slots and clears their pointers, so
    // none is closed twice.
    release_patch_tables();
    // A slot refused by intake is not counted, so the release leaves it.
    for (patch_slot& slot : job.patch_slots)
        if (slot.file)
            std::fclose(slot.file);
    if (job.data_file)
        std::fclose(job.data_file);
    job_state_reset();
}

std::string PatchTest::put_file(const std::string& name, const byte_vector& content) {
    std::string path = dir / name;
    // write_file hands fwrite a null pointer for empty content, which the
    // undefined-behaviour sanitizer stops at; an empty file is made here.
    if (content.empty()) {
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f)
            std::fclose(f);
    } else {
        write_file(path, content);
    }
    return path;
}

void PatchTest::open_rom(const byte_vector& rom, const std::string& name) {
    if (job.data_file)
        std::fclose(job.data_file);
    rom_path = put_file(name, rom);
    job.data_file = std::fopen(rom_path.c_str(), "rb");
    ASSERT_NE(job.data_file, nullptr);
    job.data_length = int32_t(rom.size());
    // Borrowed from rom_path, so it must be set again whenever rom_path is assigned.
    job.data_file_name = rom_path.c_str();
}

void PatchTest::open_patch(int slot, const byte_vector& content, const std::string& name) {
    command_line.push_back(put_file(name, content));
    patch_slot& s = job.patch_slots[slot];
    if (s.file)
        std::fclose(s.file);
    s.file = std::fopen(command_line.back().c_str(), "rb");
    ASSERT_NE(s.file, nullptr);
    s.typed_name = command_line.back().c_str();
}

void PatchTest::take_in(const byte_vector& rom, const byte_vector& patch, const std::string& name) {
    open_rom(rom);
    open_patch(0, patch, name);
    detect_patch_kind(0);
    if (job.patch_slots[0].kind == PATCH_APS)
        check_aps_header(0, job.data_file);
    // Counted only once intake has accepted it; loading and releasing go by this count.
    job.patch_count = 1;
}

int PatchTest::prepare(const std::vector<std::string>& arguments) {
    // Replaces the names open_patch stored, so no slot filled that way may still be in use.
    command_line = {"cd64", "-loadrom", rom_path};
    command_line.insert(command_line.end(), arguments.begin(), arguments.end());
    argv.clear();
    for (std::string& a : command_line)
        argv.push_back(a.data());
    // Ends the list as main's argv does, and is left out of the count passed on.
    argv.push_back(nullptr);
    job.data_file_name = argv[2];
    return prepare_rom_job(int(command_line.size()), argv.data(), 2);
}

void PatchTest::load_patches(const std::vector<byte_vector>& patches) {
    std::vector<std::string> names;
    for (size_t i = 0; i < patches.size(); ++i)
        names.push_back(put_file("patch" + std::to_string(i), patches[i]));
    ASSERT_EQ(prepare(names), 0);
    load_all_patches();
}

void PatchTest::release_patches() {
    release_patch_tables();
    // Cleared after the release, which needs the count to find the slots.
    job.patch_count = 0;
}

byte_vector PatchTest::stream(const byte_vector& rom) {
    byte_vector sent(rom.size());
    patch_stream_state stream = start_patched_rom_stream();
    for (size_t i = 0; i < rom.size(); ++i)
        sent[i] = patched_rom_byte(stream, rom[i], uint32_t(i));
    return sent;
}

void PatchTest::expect_refusal(const std::function<void()>& action, const std::string& message) {
    std::string out = dir / "stdout.txt";
    // The action runs in a child process, so nothing it does to job is seen here. Its stdout goes
    // to a file because EXPECT_EXIT matches stderr only. Status 1 is the refusal, 2 a failed
    // redirection.
    EXPECT_EXIT(
        {
            if (!std::freopen(out.c_str(), "w", stdout))
                std::_Exit(2);
            action();
            std::_Exit(3); // came back: not refused
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_text(out), message);
}

// entry_byte is asked by ROM offset, not by index. The sum may wrap: in an entry at 0xFFFFFFF0,
// byte 16 is asked for at offset 0.
std::vector<entry_view> table_of(int slot) {
    std::vector<entry_view> entries;
    const patch_entry* table = job.patch_tables[slot];
    for (int32_t j = 0; j < job.patch_slots[slot].entry_count; ++j) {
        const patch_entry& e = table[j];
        byte_vector bytes;
        for (uint32_t i = 0; i < e.length; ++i)
            bytes.push_back(entry_byte(e, job.patch_slots[slot].block.bytes, e.offset + i));
        entries.push_back({e.offset, bytes});
    }
    return entries;
}

void PrintTo(const entry_view& e, std::ostream* os) {
    *os << "{0x" << std::hex << e.offset << std::dec << ", " << e.data.size() << " bytes}";
}
