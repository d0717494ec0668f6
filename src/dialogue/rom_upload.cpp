#include "dialogue/rom_upload.h"

#include <cstdio>

#include "dialogue/dialogue_messages.h"
#include "dialogue/progress.h"
#include "dialogue/transfer_checksum.h"
#include "dialogue/upload_source.h"
#include "job/job_state.h"
#include "patch/patched_rom_stream.h"
#include "platform/port_io.h"

uint8_t rom_start_byte() {
    return job.transfer_only ? ROM_TRANSFER_ONLY : ROM_START_AND_RUN;
}

uint32_t send_patched_rom(void (*send)(uint8_t)) {
    uint32_t sum = 0;
    patch_stream_state stream = start_patched_rom_stream();
    begin_upload();
    for (int32_t offset = 0; offset < job.data_length; ++offset) {
        int raw = next_upload_byte();
        if (raw == EOF)
            end_program(1);
        uint8_t byte =
            patched_rom_byte(stream, static_cast<uint8_t>(raw), static_cast<uint32_t>(offset));
        sum = checksum_add(sum, byte);
        send(byte);
        if (progress_due(offset))
            show_progress(offset);
    }
    finish_progress();
    return sum;
}

void rom_upload_succeeded() {
    std::printf("%s", MESSAGE_DONE);
    end_program(0);
}
