// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "job/job_state.h"
#include "patch/aps_patch.h"
#include "patch/ips_patch.h"
#include "patch/patch_intake.h"
#include "patch/patch_release.h"
#include "patch/patch_tables.h"
#include "patch/patched_rom_stream.h"
#include "reference_patcher.h"

namespace {

// The index is choice & 0x07, so the eight entries cover every value it can take. 0x3C ends just
// before the identification bytes that fit_aps_header copies, and 0x41 leaves a last byte with no
// partner when the image is swapped.
constexpr uint32_t ROM_LENGTHS[8] = {0, 0x3C, 0x40, 0x41, 0x400, 0x1000, 0x10000, 0x40000};
constexpr uint8_t CHOOSE_LENGTH = 0x07;
constexpr uint8_t SWAPPED_ROM = 0x08;
constexpr uint8_t FIT_APS_HEADER = 0x10;
constexpr int SLOTS_SHIFT = 5;
constexpr uint8_t SLOTS_MASK = 0x03;

char rom_name_typed[] = "game.z64";
char patch_name_typed[] = "fix.pat";

using byte_vector = std::vector<uint8_t>;

// The seed is fixed, so a case gives the same ROM on every run and a finding can be replayed. The
// start bytes go in before the swap: a swapped image begins 0x37 0x80.
byte_vector make_rom(uint32_t length, bool swapped) {
    byte_vector rom(length);
    uint32_t x = 0x12345678;
    for (uint32_t i = 0; i < length; ++i) {
        // Unsigned arithmetic wraps without undefined behaviour. The byte comes from bits 16-23
        // because the low bits of such a generator repeat after short periods.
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
void fit_aps_header(byte_vector& patch, const byte_vector& rom, bool swapped) {
    // The size test also keeps the writes below in range, the last being patch[77]. Other patches
    // stay exactly as the input gave them.
    if (patch.size() < APS_HEADER_SIZE || !starts_as_aps(patch.data(), patch.size()))
        return;
    // Swapping pairs undoes itself, so the loop of make_rom brings back native order.
    byte_vector native = rom;
    if (swapped)
        for (size_t i = 0; i + 1 < native.size(); i += 2)
            std::swap(native[i], native[i + 1]);
    patch[5] = 1;
    patch[6] = 0;
    patch[57] = swapped ? 0 : 1;
    // Bytes beyond the end of a short ROM count as zero: at length 0x3C all three are 0, while the
    // eight from 0x10 are still real ones.
    for (size_t i = 0; i < 3; ++i)
        patch[58 + i] = 0x3C + i < native.size() ? native[0x3C + i] : 0;
    for (size_t i = 0; i < 8; ++i)
        patch[61 + i] = 0x10 + i < native.size() ? native[0x10 + i] : 0;
    // The length is stored lowest byte first: 0x40000 becomes 00 00 04 00.
    uint32_t length = uint32_t(rom.size());
    for (size_t i = 0; i < 4; ++i)
        patch[74 + i] = uint8_t(length >> (8 * i));
}

// The bytes of `from` between begin and end, in a buffer of exactly that
// size, so that a read beyond them is caught by the address sanitizer.
byte_vector exact_copy(const byte_vector& from, size_t begin, size_t end) {
    // The end is clamped first and begin then to that end, so the range is never reversed. Asking
    // for bytes 5 to 78 of a 3-byte vector gives 3 to 3, an empty buffer.
    end = std::min(end, from.size());
    begin = std::min(begin, end);
    return byte_vector(from.begin() + long(begin), from.begin() + long(end));
}

// The checks beneath detect_patch_kind and check_aps_header.
patch_verdict judge_intake(const byte_vector& patch, const byte_vector& rom, uint8_t* kind) {
    byte_vector magic = exact_copy(patch, 0, IPS_MAGIC_SIZE);
    patch_verdict verdict = judge_patch_kind(magic.data(), magic.size(), kind);
    // The kind is read only once the verdict is an acceptance. An IPS patch has no header to
    // judge, so its verdict is already final.
    if (verdict != PATCH_ACCEPTED || *kind != PATCH_APS)
        return verdict;
    byte_vector header = exact_copy(patch, APS_MAGIC_SIZE, APS_HEADER_SIZE);
    byte_vector rom_start = exact_copy(rom, 0, APS_ROM_PROBE_SIZE);
    return judge_aps_header(header.data(), header.size(), rom_start.data(), rom_start.size(),
                            int32_t(rom.size()));
}

// Every byte of the ROM as the upload sends it, from the tables in the job.
byte_vector streamed(const byte_vector& rom) {
    // One stream state is carried through the whole ROM, so the offsets must rise one by one from
    // 0 as in an upload.
    byte_vector sent(rom.size());
    patch_stream_state stream = start_patched_rom_stream();
    for (uint32_t offset = 0; offset < rom.size(); ++offset)
        sent[offset] = patched_rom_byte(stream, rom[offset], offset);
    return sent;
}

void start_job(const byte_vector& rom) {
    job_state_reset();
    job.data_length = int32_t(rom.size());
    job.data_file_name = rom_name_typed;
}

// The stream from tables built by the functions over bytes, one table and
// its records shared by every slot (the stream only reads them).
const char* stream_from_pure_tables(const byte_vector& rom, const patch_entry* table, int32_t count,
                                    const byte_vector& records, int slots,
                                    const byte_vector& expected) {
    start_job(rom);
    for (int slot = 0; slot < slots; ++slot) {
        job.patch_tables[slot] = const_cast<patch_entry*>(table);
        job.patch_slots[slot].entry_count = count;
        job.patch_slots[slot].block = {const_cast<uint8_t*>(records.data()), records.size()};
    }
    job.patch_count = slots;
    // The comparison has to come before the reset, since streaming finds the borrowed tables
    // through the job.
    bool same = streamed(rom) == expected;
    // Borrowed, not the job's to free.
    job_state_reset();
    return same ? nullptr
                : "the stream of the tables differs from the patch applied record by record";
}

// The same patch taken in and loaded through the entry points, from files
// in memory, as a -loadrom job does.
const char* stream_from_entry_points(byte_vector rom, byte_vector patch, int slots,
                                     const byte_vector& expected) {
    start_job(rom);
    job.data_file = fmemopen(rom.data(), rom.size(), "rb");
    for (int slot = 0; slot < slots; ++slot) {
        patch_slot& s = job.patch_slots[slot];
        // Each slot opens its own stream over the same bytes, so reading one does not move the
        // position of another.
        s.file = fmemopen(patch.data(), patch.size(), "rb");
        s.typed_name = patch_name_typed;
        // The kind has to be known before the next test, which sends only APS patches on to the
        // header check.
        detect_patch_kind(slot);
        if (s.kind == PATCH_APS)
            check_aps_header(slot, job.data_file);
        ++job.patch_count;
    }
    load_all_patches();
    bool same = streamed(rom) == expected;
    release_patch_tables();
    std::fclose(job.data_file);
    // The job is global, so the closed file's pointer is cleared rather than left for the next
    // case to find.
    job.data_file = nullptr;
    return same ? nullptr : "the stream of the loaded patches differs from the patch applied";
}

} // namespace

// Works from the cheapest check to the whole path: intake, reference patcher, table building, the
// stream of those tables, then the entry points. It stops at the first difference, and a patch
// refused by both sides counts as agreement.
const char* run_patch_input(const uint8_t* data, size_t size) {
    if (size == 0)
        return nullptr;
    // For example 0x2C picks entry 4, a ROM of 0x400 bytes, stored swapped, with no header fitting
    // and two slots.
    const uint8_t choice = data[0];
    const bool swapped = choice & SWAPPED_ROM;
    const byte_vector rom = make_rom(ROM_LENGTHS[choice & CHOOSE_LENGTH], swapped);
    byte_vector patch(data + 1, data + size);
    // Same conditions as in fit_aps_header, so this is true exactly when the header was rewritten.
    const bool fitted = (choice & FIT_APS_HEADER) && patch.size() >= APS_HEADER_SIZE &&
                        starts_as_aps(patch.data(), patch.size());
    if (choice & FIT_APS_HEADER)
        fit_aps_header(patch, rom, swapped);
    const int slots = 1 + ((choice >> SLOTS_SHIFT) & SLOTS_MASK);

    uint8_t kind = 0;
    // A refusal is normally a fine end for a case. It is a finding only when the header was fitted
    // and the ROM is long enough to be probed.
    if (judge_intake(patch, rom, &kind) != PATCH_ACCEPTED)
        return fitted && rom.size() >= APS_ROM_PROBE_SIZE
                   ? "an APS header made to fit the ROM was refused"
                   : nullptr;

    // Each pass works on the result of the one before, as stacked slots do. Keeping only the last
    // outcome is enough: it depends on the patch and the ROM's length, and neither changes between
    // passes.
    byte_vector expected = rom;
    reference_outcome outcome = reference_outcome::applied;
    for (int slot = 0; slot < slots; ++slot)
        outcome = reference_apply(expected, patch);

    size_t records_at = kind == PATCH_IPS ? IPS_MAGIC_SIZE : APS_HEADER_SIZE;
    byte_vector records = exact_copy(patch, records_at, patch.size());
    patch_entry* table = nullptr;
    int32_t count = 0;
    int32_t rom_length = int32_t(rom.size());
    patch_verdict verdict =
        kind == PATCH_IPS
            ? build_ips_table(records.data(), records.size(), rom_length, &table, &count)
            : build_aps_table(records.data(), records.size(), rom_length, &table, &count);
    bool loaded = verdict == PATCH_ACCEPTED;
    // Both directions count: loading what the reference refuses and refusing what it applies. The
    // table is freed on this path too.
    if (loaded != (outcome == reference_outcome::applied)) {
        std::free(table);
        return loaded ? "a broken patch was loaded" : "a sound patch was refused";
    }
    if (!loaded)
        return nullptr;
    const char* difference = stream_from_pure_tables(rom, table, count, records, slots, expected);
    std::free(table);
    if (difference)
        return difference;
    // Reached only for patches the functions above accepted, because in the fuzz build an entry
    // point that ends the program aborts the run.
    return stream_from_entry_points(rom, patch, slots, expected);
}
