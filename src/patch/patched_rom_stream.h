// SPDX-License-Identifier: GPL-3.0-or-later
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

// Puts each slot's cursor at the start of its table and returns the state of
// a stream about to send offset 0. The caller keeps it in a local of its own
// for the whole upload and hands it to every patched_rom_byte.
patch_stream_state start_patched_rom_stream();

// The stream's state from offset on, at an offset where some slot's coverage
// may change: each slot's cursor moves on past the entries that end at or
// before offset.
patch_stream_state patched_rom_stream_at(uint32_t offset);

// The byte to send for the ROM byte raw at offset. Must be called once for
// every offset from 0 upwards, in order, with the state start_patched_rom_stream
// gave: each slot's cursor follows the upload through its table. A later
// patch wins over an earlier one.
//
// It runs once for every byte of an upload of up to 64 MiB. The tables were
// brought into ascending, non-overlapping order at load time, so between the
// offsets where an entry of some slot begins or ends the same source decides
// every byte, and a byte costs one comparison and a load or two, here in the
// caller. The state is the caller's local, returned by value from the slow
// path and never handed out by address, so that the compiler keeps it in
// registers across the caller's other calls (the port's send of each byte)
// instead of reading it back from memory after every one. At the offsets
// where anything changes each slot's cursor moves on by one entry at most.
inline uint8_t patched_rom_byte(patch_stream_state& stream, uint8_t raw, uint32_t offset) {
    if (offset < stream.next_change) [[likely]]
        return patched_byte_from_source(stream, raw, offset);
    stream = patched_rom_stream_at(offset);
    return patched_byte_from_source(stream, raw, offset);
}
