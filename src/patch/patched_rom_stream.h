#pragma once
// Supplies the ROM's bytes to the upload with every patch applied, on the
// fly: the ROM file is never changed and no patched copy of it is built.

#include <cstdint>

#include "job/job_state.h"
#include "patch/patch_types.h"

// Where the stream's source for the bytes before next_change lies: none
// (the raw byte), a run's value, or the literal bytes from segment_start.
inline uint8_t patched_byte_from_source(const patch_stream_state& stream, uint8_t raw,
                                        uint32_t offset) {
    if (!stream.source)
        return raw;
    return stream.source_is_run ? stream.source[0] : stream.source[offset - stream.segment_start];
}

// patched_rom_byte at an offset where some slot's coverage may change.
uint8_t patched_rom_byte_at_change(uint8_t raw, uint32_t offset);

// The byte to send for the ROM byte raw at offset. Must be called once for
// every offset from 0 upwards, in order: each slot's cursor follows the
// upload through its table. A later patch wins over an earlier one.
//
// It runs once for every byte of an upload of up to 64 MiB. The tables were
// brought into ascending, non-overlapping order at load time, so between the
// offsets where an entry of some slot begins or ends the same source decides
// every byte, and a byte costs one comparison and a load or two, here in the
// caller. At those offsets each slot's cursor moves on by one entry at most.
inline uint8_t patched_rom_byte(uint8_t raw, uint32_t offset) {
    if (offset < job.patch_stream.next_change) [[likely]]
        return patched_byte_from_source(job.patch_stream, raw, offset);
    return patched_rom_byte_at_change(raw, offset);
}

// The slow path of patched_rom_byte, at an offset where some slot's
// coverage may change: moves each of the count slots' cursors past the
// entries that end at or before offset, and sets the stream's source for
// the bytes from offset up to the next offset where anything changes.
void advance_patch_stream(patch_stream_state& stream, patch_slot* slots, patch_entry* const* tables,
                          int32_t count, uint32_t offset);
