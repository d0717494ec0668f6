// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch/patched_rom_stream.h"

#include <algorithm>

#include "job/job_state.h"

patch_stream_state start_patched_rom_stream() {
    for (patch_slot& s : job.patch_slots)
        s.cursor = 0;
    // next_change is 0 here, so the first patched_rom_byte, at offset 0, goes to the tables.
    return patch_stream_state{};
}

// Cursors only move forward, so offsets must not go down between calls until
// start_patched_rom_stream resets them.
patch_stream_state patched_rom_stream_at(uint32_t offset) {
    // Offsets stay below 2^31; ends are wider so that an entry reaching past
    // 0xFFFFFFFF cannot wrap.
    uint64_t next_change = UINT32_MAX;
    const patch_entry* winner = nullptr;
    const uint8_t* winner_block = nullptr;
    for (int32_t slot = 0; slot < job.patch_count; ++slot) {
        patch_slot& s = job.patch_slots[slot];
        const patch_entry* table = job.patch_tables[slot];
        int32_t cursor = s.cursor;
        // An entry at 100 of length 16 still counts at offset 115 and is passed at 116.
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
            // An entry still ahead gives no byte yet, but its start ends the current stretch, even
            // one that another slot serves.
            next_change = std::min<uint64_t>(next_change, e.offset);
        }
    }
    patch_stream_state stream = {
        .next_change = uint32_t(next_change),
        .segment_start = offset,
        .source = nullptr,
        .source_is_run = 0,
    };
    if (winner) {
        const uint8_t* data = entry_data(*winner, winner_block);
        stream.source_is_run = entry_is_run(*winner);
        // For a literal entry at 16 looked up at offset 20, source begins 4 bytes into its data,
        // matching segment_start 20; a run stays on its one value byte.
        stream.source = stream.source_is_run ? data : data + (offset - winner->offset);
    }
    return stream;
}
