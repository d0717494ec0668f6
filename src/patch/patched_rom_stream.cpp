#include "patch/patched_rom_stream.h"

#include <algorithm>

#include "job/job_state.h"

uint8_t patched_rom_byte_at_change(uint8_t raw, uint32_t offset) {
    advance_patch_stream(job.patch_stream, job.patch_slots, job.patch_tables, job.patch_count,
                         offset);
    return patched_byte_from_source(job.patch_stream, raw, offset);
}

void advance_patch_stream(patch_stream_state& stream, patch_slot* slots, patch_entry* const* tables,
                          int32_t count, uint32_t offset) {
    // Offsets stay below 2^31; ends are wider so that an entry reaching past
    // 0xFFFFFFFF cannot wrap.
    uint64_t next_change = UINT32_MAX;
    const patch_entry* winner = nullptr;
    const uint8_t* winner_block = nullptr;
    for (int32_t slot = 0; slot < count; ++slot) {
        patch_slot& s = slots[slot];
        const patch_entry* table = tables[slot];
        int32_t cursor = s.cursor;
        while (cursor < s.entry_count &&
               uint64_t(table[cursor].offset) + table[cursor].length <= offset)
            ++cursor;
        s.cursor = cursor;
        if (cursor == s.entry_count)
            continue;
        const patch_entry& e = table[cursor];
        if (e.offset <= offset) {
            winner = &e; // a later slot overrides an earlier one
            winner_block = s.block.bytes;
            next_change = std::min<uint64_t>(next_change, uint64_t(e.offset) + e.length);
        } else {
            next_change = std::min<uint64_t>(next_change, e.offset);
        }
    }
    stream.next_change = uint32_t(next_change);
    stream.segment_start = offset;
    stream.source = nullptr;
    stream.source_is_run = 0;
    if (winner) {
        const uint8_t* data = entry_data(*winner, winner_block);
        stream.source_is_run = entry_is_run(*winner);
        stream.source = stream.source_is_run ? data : data + (offset - winner->offset);
    }
}
