// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/upload_source.h"

#include <cstdio>

#include "job/job_state.h"

// Keeps one shared block of the data file, from which bytes are taken singly or all at once. When
// next equals length the block is used up, and the next take reads the file again. begin_upload
// has to come first, as it drops what an earlier upload left in the block.
upload_buffer upload_source = {};

void begin_upload() {
    upload_source.length = 0;
    upload_source.next = 0;
}

namespace {

// Reads the next block; false after the message when the file has ended.
bool fill_upload_source() {
    size_t got = std::fread(upload_source.bytes, 1, sizeof upload_source.bytes, job.data_file);
    upload_source.length = got;
    upload_source.next = 0;
    // A short block is no failure: the last 100 bytes of a file make a block of 100. Only a read
    // that gives nothing, at the end or on an error, is reported.
    if (got == 0) {
        std::printf("\nCould not read all of %s!\n", job.data_file_name);
        return false;
    }
    return true;
}

} // namespace

int refill_upload_source() {
    if (!fill_upload_source())
        return EOF;
    return upload_source.bytes[upload_source.next++];
}

const uint8_t* take_upload_block(size_t* count) {
    if (upload_source.next == upload_source.length && !fill_upload_source())
        return nullptr;
    const uint8_t* bytes = upload_source.bytes + upload_source.next;
    *count = upload_source.length - upload_source.next;
    // Marks the whole block as taken, so that the next call refills it. The refill overwrites the
    // same array, so the returned pointer is good only until then.
    upload_source.next = upload_source.length;
    return bytes;
}
