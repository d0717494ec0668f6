#include "patch_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "../tests/support/reference_patcher.h"
#include "job/job_state.h"
#include "patch/patch_intake.h"
#include "patch/patch_release.h"
#include "patch/patch_tables.h"
#include "patch/patched_rom_stream.h"

std::jmp_buf* patch_input_refusal = nullptr;

namespace {

constexpr uint32_t ROM_LENGTHS[8] = {0, 0x3C, 0x40, 0x41, 0x400, 0x1000, 0x10000, 0x40000};
constexpr uint8_t CHOOSE_LENGTH = 0x07;
constexpr uint8_t SWAPPED_ROM = 0x08;
constexpr uint8_t FIT_APS_HEADER = 0x10;
constexpr int SLOTS_SHIFT = 5;
constexpr uint8_t SLOTS_MASK = 0x03;

char rom_name_typed[] = "game.z64";
char patch_name_typed[] = "fix.pat";

// Fails loudly, in a way both the fuzzer and a death test notice.
void disagree(const char* what) {
    std::fprintf(stderr, "patch input: %s\n", what);
    std::abort();
}

std::vector<uint8_t> make_rom(uint32_t length, bool swapped) {
    std::vector<uint8_t> rom(length);
    uint32_t x = 0x12345678;
    for (uint32_t i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        rom[i] = uint8_t(x >> 16);
    }
    const uint8_t start[2] = {0x80, 0x37};
    for (uint32_t i = 0; i < 2 && i < length; ++i)
        rom[i] = start[i];
    if (swapped)
        for (uint32_t i = 0; i + 1 < length; i += 2)
            std::swap(rom[i], rom[i + 1]);
    return rom;
}

// The ROM's identification and CRC in cartridge order, worked out from the
// image turned back to native order.
void fit_aps_header(std::vector<uint8_t>& patch, const std::vector<uint8_t>& rom, bool swapped) {
    if (patch.size() < 78 || std::memcmp(patch.data(), "APS10", 5) != 0)
        return;
    std::vector<uint8_t> native = rom;
    if (swapped)
        for (size_t i = 0; i + 1 < native.size(); i += 2)
            std::swap(native[i], native[i + 1]);
    patch[5] = 1;
    patch[6] = 0;
    patch[57] = swapped ? 0 : 1;
    for (size_t i = 0; i < 3; ++i)
        patch[58 + i] = 0x3C + i < native.size() ? native[0x3C + i] : 0;
    for (size_t i = 0; i < 8; ++i)
        patch[61 + i] = 0x10 + i < native.size() ? native[0x10 + i] : 0;
    uint32_t length = uint32_t(rom.size());
    for (size_t i = 0; i < 4; ++i)
        patch[74 + i] = uint8_t(length >> (8 * i));
}

// Runs step, or comes back false when it was refused.
bool survives(void (*step)(int), int slot) {
    std::jmp_buf here;
    std::jmp_buf* outer = patch_input_refusal;
    patch_input_refusal = &here;
    if (setjmp(here) == 0) {
        step(slot);
        patch_input_refusal = outer;
        return true;
    }
    patch_input_refusal = outer;
    return false;
}

void take_in(int slot) {
    detect_patch_kind(slot);
    if (job.patch_slots[slot].kind == PATCH_APS)
        check_aps_header(slot, job.data_file);
}

void load(int) {
    load_all_patches();
}

} // namespace

void run_patch_input(const uint8_t* data, size_t size) {
    if (size == 0)
        return;
    const uint8_t choice = data[0];
    const bool swapped = choice & SWAPPED_ROM;
    std::vector<uint8_t> rom = make_rom(ROM_LENGTHS[choice & CHOOSE_LENGTH], swapped);
    std::vector<uint8_t> patch(data + 1, data + size);
    const bool fitted = (choice & FIT_APS_HEADER) && patch.size() >= 78 &&
                        std::memcmp(patch.data(), "APS10", 5) == 0;
    if (choice & FIT_APS_HEADER)
        fit_aps_header(patch, rom, swapped);
    const int slots = 1 + ((choice >> SLOTS_SHIFT) & SLOTS_MASK);

    job_state_reset();
    job.data_file = fmemopen(rom.data(), rom.size(), "rb");
    job.data_length = int32_t(rom.size());
    job.data_file_name = rom_name_typed;
    std::snprintf(job.rom_name, sizeof job.rom_name, "%s", rom_name_typed);

    bool taken_in = true;
    for (int slot = 0; slot < slots && taken_in; ++slot) {
        patch_slot& s = job.patch_slots[slot];
        s.file = fmemopen(patch.data(), patch.size(), "rb");
        s.typed_name = patch_name_typed;
        std::snprintf(s.name, sizeof s.name, "%s", patch_name_typed);
        taken_in = survives(take_in, slot);
        if (taken_in) {
            ++job.patch_count;
        } else {
            // Not counted, so the release leaves it.
            std::fclose(s.file);
            s.file = nullptr;
        }
    }
    if (fitted && rom.size() >= 0x40 && !taken_in)
        disagree("an APS header made to fit the ROM was refused");

    if (taken_in) {
        std::vector<uint8_t> expected = rom;
        reference_outcome outcome = reference_outcome::applied;
        for (int slot = 0; slot < slots; ++slot)
            outcome = reference_apply(expected, patch);
        bool loaded = survives(load, 0);
        if (loaded != (outcome == reference_outcome::applied))
            disagree(loaded ? "a broken patch was loaded" : "a sound patch was refused");
        if (loaded) {
            for (uint32_t offset = 0; offset < rom.size(); ++offset)
                if (patched_rom_byte(rom[offset], offset) != expected[offset])
                    disagree("the stream differs from the patch applied record by record");
        }
    }

    release_patch_tables();
    std::fclose(job.data_file);
    job.data_file = nullptr;
}
