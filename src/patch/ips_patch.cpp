// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch/ips_patch.h"

#include <climits>
#include <cstring>

#include "patch/patch_bytes.h"
#include "patch/patch_record_fill.h"

namespace {

constexpr uint8_t IPS_MAGIC[IPS_MAGIC_SIZE] = {'P', 'A', 'T', 'C', 'H'};
constexpr uint8_t IPS_END_MARK[3] = {'E', 'O', 'F'};
constexpr size_t IPS_HEAD_SIZE = 5; // offset and size
constexpr size_t IPS_RUN_SIZE = 3;  // count and value

// Walks the records without storing them. The ROM's length stays unnamed because it is taken only
// to fit the signature that record_format shares with APS. *count is written on acceptance alone;
// a refusal leaves it as it was.
patch_verdict count_ips_records(const uint8_t* records, size_t size, int32_t, int32_t* count) {
    byte_reader reader = reader_over(records, size);
    int32_t counted = 0;
    for (;;) {
        // The marker is as long as an offset, so one read serves for both, and an offset of
        // 0x454F46 always reads as the end.
        const uint8_t* offset = take_bytes(reader, sizeof IPS_END_MARK);
        if (!offset)
            return PATCH_NO_EOF_MARKER;
        if (std::memcmp(offset, IPS_END_MARK, sizeof IPS_END_MARK) == 0) {
            *count = counted;
            return PATCH_ACCEPTED;
        }
        const uint8_t* data_size = take_bytes(reader, 2);
        if (!data_size)
            return PATCH_ENDS_IN_RECORD;
        uint16_t length = big_endian_16(data_size);
        // Size 0 means a run, whose body is three bytes however many it paints: after size 00 00,
        // the bytes 01 00 FF stand for 256 bytes of 0xFF.
        if (!take_bytes(reader, length != 0 ? length : IPS_RUN_SIZE))
            return PATCH_ENDS_IN_RECORD;
        // Tested after the record is taken, so that its last byte is covered too, and before the
        // increment, which would overflow at INT32_MAX.
        if (counted == INT32_MAX || !within_entry_reach(reader, records))
            return PATCH_NO_MEMORY;
        ++counted;
    }
}

struct ips_layout {
    static constexpr size_t HEAD_SIZE = IPS_HEAD_SIZE;
    static uint32_t offset_of(const uint8_t* head) { return big_endian_24(head); }
    static uint16_t size_of(const uint8_t* head) { return big_endian_16(head + 3); }
    static constexpr size_t RUN_SIZE = IPS_RUN_SIZE;
    static uint16_t run_count_of(const uint8_t* run) { return big_endian_16(run); }
    // The value follows the two-byte count; in an APS run it comes first.
    static constexpr size_t RUN_VALUE_AT = 2;
    static constexpr uint8_t RUN_FORM = FORM_IPS_RUN;
};

} // namespace

const record_format IPS_RECORDS = {count_ips_records, fill_records_of<ips_layout>};

bool starts_as_ips(const uint8_t* bytes, size_t size) {
    return size >= IPS_MAGIC_SIZE && std::memcmp(bytes, IPS_MAGIC, IPS_MAGIC_SIZE) == 0;
}

patch_verdict build_ips_table(const uint8_t* records, size_t size, int32_t rom_length,
                              patch_entry** table, int32_t* count) {
    return build_patch_table(IPS_RECORDS, records, size, rom_length, table, count);
}

void load_ips_patch(int slot) {
    load_slot_records(slot, IPS_RECORDS);
}
