// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bytes of the data file on their way to the CD64. They are taken from
// the file a block at a time, so that a byte costs a comparison and a load
// rather than a locked stdio call: an upload makes one call per byte of a
// ROM of up to 64 MiB.

#include <cstddef>
#include <cstdint>

struct upload_buffer {
    uint8_t bytes[65536];
    size_t length;
    size_t next;
};
extern upload_buffer upload_source;

// Starts taking bytes from the data file's current position.
void begin_upload();

// The next block, and its first byte; see next_upload_byte.
int refill_upload_source();

// The bytes of the data file not yet taken, up to a block, for a caller that
// walks them with a cursor of its own: returns the first and sets *count to
// how many, all now taken; null after "\nCould not read all of %s!\n" when
// the file turns out shorter than it measured.
const uint8_t* take_upload_block(size_t* count);

// The next byte of the data file to send, or EOF after "\nCould not read
// all of %s!\n" when the file turns out shorter than it measured: a byte
// that was never read is never sent.
inline int next_upload_byte() {
    upload_buffer& source = upload_source;
    if (source.next < source.length) [[likely]]
        return source.bytes[source.next++];
    return refill_upload_source();
}
