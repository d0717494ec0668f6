// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "dialogue/dialogue_messages.h"
#include "dialogue/failure_advice.h"
#include "dialogue/lpt_dialogue.h"
#include "dialogue/rom_upload.h"
#include "dialogue/transfer_checksum.h"
#include "job/job_state.h"
#include "link/lpt_link.h"
#include "platform/port_io.h"

// Over the parallel port the PC sends its checksum but never reads the
// device's: the two status bytes alone tell success.
void lpt_send_rom() {
    std::printf("%s", MESSAGE_SENDING_ROM);
    lpt_send_byte(rom_start_byte());
    lpt_send_word(ROM_LOAD_ADDRESS);
    lpt_send_word(static_cast<uint32_t>(job.data_length));
    uint32_t sum = send_patched_rom(lpt_send_byte);
    lpt_send_byte(checksum_high_byte(sum));
    lpt_send_byte(checksum_low_byte(sum));

    lpt_receive_byte(); // offered ahead of the status bytes; not looked at
    // Both are read before either is judged.
    uint8_t status_1 = lpt_exchange_byte(0x00);
    uint8_t status_2 = lpt_exchange_byte(0x00);
    if (status_1 == ROM_STATUS_OK_1 || status_2 == ROM_STATUS_OK_2)
        rom_upload_succeeded();
    std::printf("There was an error sending file!\n");
    advise_on_failure(FAILURE_ROM_NOT_CONFIRMED);
    end_program(1);
}
