// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/transfer_bytes.h"

#include <cstdio>

#include "dialogue/progress.h"
#include "dialogue/transfer_checksum.h"
#include "dialogue/upload_source.h"
#include "job/job_state.h"

// Moves data bytes singly between the data file and a link, adding each to a checksum that the
// caller owns and must set before the first byte. The upload runs its own loop and stops at the
// first byte it cannot read. The download is driven from outside, one call per byte, and ends the
// progress line at the last index.
int send_upload_bytes(void (*send)(uint8_t), uint32_t* sum) {
    begin_upload();
    for (int32_t i = 0; i < job.data_length; ++i) {
        int byte = next_upload_byte();
        if (byte == EOF)
            return 1;
        send(static_cast<uint8_t>(byte));
        *sum = checksum_add(*sum, static_cast<uint8_t>(byte));
    }
    return 0;
}

void store_download_byte(uint8_t byte, int32_t index, bool shows_progress, uint32_t* sum) {
    std::fputc(byte, job.data_file);
    *sum = checksum_add(*sum, byte);
    if (!shows_progress)
        return;
    if (progress_due(index))
        show_progress(index);
    if (index == job.data_length - 1)
        finish_progress();
}
