// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "dialogue/card_dialogue.h"
#include "dialogue/dialogue_messages.h"
#include "dialogue/failure_advice.h"
#include "dialogue/rom_upload.h"
#include "dialogue/transfer_checksum.h"
#include "job/job_state.h"
#include "link/card_link.h"
#include "platform/port_io.h"

// Sends the start byte, load address, length and patched ROM bytes, then trades the checksum's two
// halves and two zero bytes for the device's four answers, on which it ends the program.
void card_send_rom() {
    std::printf("%s", MESSAGE_SENDING_ROM);
    card_send_byte(rom_start_byte());
    card_send_word(ROM_LOAD_ADDRESS);
    card_send_word(static_cast<uint32_t>(job.data_length));
    uint32_t sum = send_patched_rom(card_send_byte);

    // All four answers are read before any is judged.
    uint32_t answer_high = card_exchange_byte(checksum_high_byte(sum));
    uint32_t answer_low = card_exchange_byte(checksum_low_byte(sum));
    uint8_t status_1 = card_exchange_byte(0x00);
    uint8_t status_2 = card_exchange_byte(0x00);
    // High half first: answers 3 and 5 make 3 * 256 + 5 = 773, before the modulus.
    unsigned long device_sum = (answer_high * 256 + answer_low) % TRANSFER_CHECKSUM_MODULUS;

    // Relies on rom_upload_succeeded ending the program: the error report follows without an else.
    if (device_sum == sum || status_1 == ROM_STATUS_OK_1 || status_2 == ROM_STATUS_OK_2)
        rom_upload_succeeded();
    std::printf("Checksum error! N64 expected %lX, it got %lX\n", static_cast<unsigned long>(sum),
                device_sum);
    advise_on_failure(FAILURE_ROM_CHECKSUM);
    end_program(1);
}
