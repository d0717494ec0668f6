// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch/aps_patch.h"

#include <climits>
#include <cstring>

#include "job/job_state.h"
#include "patch/patch_bytes.h"
#include "patch/patch_intake.h"
#include "patch/patch_record_fill.h"
#include "patch/patch_refusal.h"

namespace {

constexpr uint8_t APS_MAGIC[APS_MAGIC_SIZE] = {'A', 'P', 'S', '1', '0'};

// The header from byte 5 on.
constexpr size_t APS_HEADER_REST = APS_HEADER_SIZE - APS_MAGIC_SIZE;
constexpr size_t APS_TYPE_AT = 5;
constexpr size_t APS_ENCODING_AT = 6;
constexpr size_t APS_ORDER_AT = 57;   // after a 50-byte description
constexpr size_t APS_CART_ID_AT = 58; // then the CRC, then 5 reserved bytes
constexpr size_t APS_ROM_SIZE_AT = 74;
constexpr uint8_t APS_TYPE_N64 = 1;
constexpr uint8_t APS_ENCODING_SIMPLE = 0;
constexpr uint8_t APS_ORDER_SWAPPED = 0;
constexpr size_t CART_ID_SIZE = 3;
constexpr size_t CRC_SIZE = 8;

// The first byte of the image tells how it was dumped.
constexpr uint8_t ROM_FIRST_BYTE_NATIVE = 0x80;
constexpr uint8_t ROM_FIRST_BYTE_SWAPPED = 0x37;
constexpr size_t ROM_CRC_AT = 0x10;
constexpr size_t ROM_CART_ID_AT = 0x3C;

constexpr size_t APS_HEAD_SIZE = 5; // offset and size
constexpr size_t APS_RUN_SIZE = 2;  // value and count

patch_verdict count_aps_records(const uint8_t* records, size_t size, int32_t rom_length,
                                int32_t* count) {
    byte_reader reader = reader_over(records, size);
    int32_t counted = 0;
    for (;;) {
        // One to three bytes where an offset would begin are no record: the
        // list ends before them.
        const uint8_t* offset = take_bytes(reader, 4);
        if (!offset || int32_t(little_endian_32(offset)) > rom_length)
            break;
        const uint8_t* data_size = take_bytes(reader, 1);
        if (!data_size || !take_bytes(reader, data_size[0] != 0 ? data_size[0] : APS_RUN_SIZE))
            return PATCH_ENDS_IN_RECORD;
        if (counted == INT32_MAX || !within_entry_reach(reader, records))
            return PATCH_NO_MEMORY;
        ++counted;
    }
    *count = counted;
    return PATCH_ACCEPTED;
}

struct aps_layout {
    static constexpr size_t HEAD_SIZE = APS_HEAD_SIZE;
    static uint32_t offset_of(const uint8_t* head) { return little_endian_32(head); }
    static uint16_t size_of(const uint8_t* head) { return head[4]; }
    static constexpr size_t RUN_SIZE = APS_RUN_SIZE;
    static uint16_t run_count_of(const uint8_t* run) { return run[1]; }
    static constexpr size_t RUN_VALUE_AT = 0;
    static constexpr uint8_t RUN_FORM = FORM_APS_RUN;
};

} // namespace

const record_format APS_RECORDS = {count_aps_records, fill_records_of<aps_layout>};

bool starts_as_aps(const uint8_t* bytes, size_t size) {
    return size >= APS_MAGIC_SIZE && std::memcmp(bytes, APS_MAGIC, APS_MAGIC_SIZE) == 0;
}

void swap_byte_pairs(uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i + 1 < length; i += 2) {
        uint8_t first = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = first;
    }
}

patch_verdict judge_aps_header(const uint8_t* after_magic, size_t size, const uint8_t* rom_start,
                               size_t rom_start_size, int32_t rom_length) {
    // Positions below are in the file, which after_magic joins at byte 5.
    auto have = [size](size_t at, size_t count) { return at + count <= APS_MAGIC_SIZE + size; };
    auto field = [after_magic](size_t at) { return after_magic + (at - APS_MAGIC_SIZE); };

    if (!have(APS_TYPE_AT, 1))
        return PATCH_HEADER_CUT;
    if (*field(APS_TYPE_AT) != APS_TYPE_N64)
        return PATCH_NOT_N64;
    if (!have(APS_ENCODING_AT, 1))
        return PATCH_HEADER_CUT;
    if (*field(APS_ENCODING_AT) != APS_ENCODING_SIMPLE)
        return PATCH_NOT_N64;
    if (!have(APS_ORDER_AT, 1))
        return PATCH_HEADER_CUT;
    if (rom_start_size < 1)
        return PATCH_ROM_TOO_SHORT;
    bool swapped = *field(APS_ORDER_AT) == APS_ORDER_SWAPPED;
    if (rom_start[0] != (swapped ? ROM_FIRST_BYTE_SWAPPED : ROM_FIRST_BYTE_NATIVE))
        return PATCH_OTHER_FORMAT;

    if (!have(APS_CART_ID_AT, CART_ID_SIZE + CRC_SIZE))
        return PATCH_HEADER_CUT;
    if (rom_start_size < ROM_CART_ID_AT + CART_ID_SIZE + 1)
        return PATCH_ROM_TOO_SHORT;
    // The patch holds the identification and CRC as the cartridge does; a
    // byte-swapped image has each pair of them the other way round, and its
    // third identification byte one place further on.
    uint8_t found[CART_ID_SIZE + CRC_SIZE];
    std::memcpy(found, rom_start + ROM_CART_ID_AT, CART_ID_SIZE);
    std::memcpy(found + CART_ID_SIZE, rom_start + ROM_CRC_AT, CRC_SIZE);
    if (swapped) {
        found[2] = rom_start[ROM_CART_ID_AT + CART_ID_SIZE];
        swap_byte_pairs(found, 2);
        swap_byte_pairs(found + CART_ID_SIZE, CRC_SIZE);
    }
    if (std::memcmp(field(APS_CART_ID_AT), found, sizeof found) != 0)
        return PATCH_WRONG_ROM;

    // An APS patch cannot change the ROM's length, so its size must match.
    if (!have(APS_ROM_SIZE_AT, 4))
        return PATCH_HEADER_CUT;
    if (rom_length < 0 || little_endian_32(field(APS_ROM_SIZE_AT)) != uint32_t(rom_length))
        return PATCH_WRONG_ROM;
    return PATCH_ACCEPTED;
}

patch_verdict build_aps_table(const uint8_t* records, size_t size, int32_t rom_length,
                              patch_entry** table, int32_t* count) {
    return build_patch_table(APS_RECORDS, records, size, rom_length, table, count);
}

void check_aps_header(int slot, FILE* rom) {
    uint8_t header[APS_HEADER_REST];
    size_t header_size = std::fread(header, 1, sizeof header, job.patch_slots[slot].file);
    uint8_t rom_start[APS_ROM_PROBE_SIZE];
    size_t rom_start_size =
        std::fseek(rom, 0, SEEK_SET) == 0 ? std::fread(rom_start, 1, sizeof rom_start, rom) : 0;
    patch_verdict verdict =
        judge_aps_header(header, header_size, rom_start, rom_start_size, job.data_length);
    if (verdict != PATCH_ACCEPTED)
        refuse_patch(verdict, slot);
    std::fseek(rom, 0, SEEK_SET);
}

void load_aps_patch(int slot) {
    load_slot_records(slot, APS_RECORDS);
}
