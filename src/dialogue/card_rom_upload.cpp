#include "dialogue/card_rom_upload.h"

#include <cstdio>

#include "dialogue/progress.h"
#include "dialogue/transfer_checksum.h"
#include "dialogue/upload_source.h"
#include "job/job_state.h"
#include "link/card_link.h"
#include "patch/patched_rom_stream.h"
#include "platform/port_io.h"

namespace {

constexpr uint8_t ROM_STATUS_OK_1 = 'O';
constexpr uint8_t ROM_STATUS_OK_2 = 'K';

} // namespace

void card_send_rom() {
    std::printf("Sending ROM to CD64:\n");
    card_send_byte(job.transfer_only ? ROM_TRANSFER_ONLY : ROM_START_AND_RUN);
    card_send_word(ROM_LOAD_ADDRESS);
    card_send_word(static_cast<uint32_t>(job.data_length));

    uint32_t sum = 0;
    for (int32_t offset = 0; offset < job.data_length; ++offset) {
        int raw = next_upload_byte();
        if (raw == EOF)
            end_program(1);
        uint8_t byte = patched_rom_byte(static_cast<uint8_t>(raw), static_cast<uint32_t>(offset));
        sum = checksum_add(sum, byte);
        card_send_byte(byte);
        if (progress_due(offset))
            show_progress(offset);
    }

    // All four answers are read before any is judged.
    uint32_t answer_high = card_exchange_byte(checksum_high_byte(sum));
    uint32_t answer_low = card_exchange_byte(checksum_low_byte(sum));
    uint8_t status_1 = card_exchange_byte(0x00);
    uint8_t status_2 = card_exchange_byte(0x00);
    unsigned long device_sum = (answer_high * 256 + answer_low) % TRANSFER_CHECKSUM_MODULUS;

    if (device_sum == sum || status_1 == ROM_STATUS_OK_1 || status_2 == ROM_STATUS_OK_2) {
        std::printf("Done!\n");
        end_program(0);
    }
    std::printf("Checksum error! N64 expected %lX, it got %lX\n", static_cast<unsigned long>(sum),
                device_sum);
    end_program(1);
}
