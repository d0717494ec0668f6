// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/rom_upload.h"

#include <algorithm>
#include <cstdio>

#include "dialogue/dialogue_messages.h"
#include "dialogue/progress.h"
#include "dialogue/transfer_checksum.h"
#include "dialogue/upload_source.h"
#include "job/job_state.h"
#include "patch/patched_rom_stream.h"
#include "platform/port_io.h"

// Carries a ROM from the data file through the patches to whichever link's send routine the caller
// passes in, a block at a time. take_upload_block hands over the raw bytes and patched_rom_byte
// turns each into the one to send. The checksum is taken over the patched bytes, not the raw ones.
uint8_t rom_start_byte() {
    return job.transfer_only ? ROM_TRANSFER_ONLY : ROM_START_AND_RUN;
}

uint32_t send_patched_rom(void (*send)(uint8_t)) {
    uint32_t sum = 0;
    patch_stream_state stream = start_patched_rom_stream();
    begin_upload();
    // The length, the block's cursor and the stream's state are locals, so
    // that they stay in registers across send, which may change any global.
    const int32_t length = job.data_length;
    for (int32_t offset = 0; offset < length;) {
        size_t taken = 0;
        const uint8_t* raw = take_upload_block(&taken);
        if (!raw)
            end_program(1);
        // A block may hold more than is still to be sent, so the smaller count wins: at offset
        // 65536 of a length of 70000, at most 4464 bytes of the block are used.
        const int32_t block_end =
            offset + static_cast<int32_t>(std::min<size_t>(taken, size_t(length - offset)));
        for (; offset < block_end; ++offset) {
            uint8_t byte = patched_rom_byte(stream, *raw++, static_cast<uint32_t>(offset));
            sum = checksum_add(sum, byte);
            send(byte);
            if (progress_due(offset))
                show_progress(offset);
        }
    }
    finish_progress();
    return sum;
}

void rom_upload_succeeded() {
    std::printf("%s", MESSAGE_DONE);
    end_program(0);
}
