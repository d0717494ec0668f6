// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/card_dialogue.h"

#include <cstdio>

#include "dialogue/command_table.h"
#include "dialogue/dialogue_messages.h"
#include "dialogue/download_verdict.h"
#include "dialogue/failure_advice.h"
#include "dialogue/handshake_wait.h"
#include "dialogue/transfer_bytes.h"
#include "dialogue/transfer_checksum.h"
#include "job/job_state.h"
#include "link/card_link.h"

namespace {

constexpr uint8_t HANDSHAKE_CALL_1 = 'W';
constexpr uint8_t HANDSHAKE_ANSWER_1 = 'R';
constexpr uint8_t HANDSHAKE_CALL_2 = 'B';
constexpr uint8_t HANDSHAKE_ANSWER_2 = 'W';
// In slow mode the device's answer to this byte confirms (non-zero) or
// rejects (0) the value just echoed.
constexpr uint8_t SLOW_CONFIRM = 2;

// The device may be busy with a game for as long as it likes: no bound here
// (handshake_wait.h paces the wait and names it when it goes on).
void card_handshake() {
    char link_and_port[48];
    std::snprintf(link_and_port, sizeof link_and_port, "the Comms Link card at 0x%X",
                  static_cast<unsigned>(job.port_base));
    handshake_wait_begin(link_and_port);
    for (;; handshake_wait_pace()) {
        if (card_exchange_byte_wait(HANDSHAKE_CALL_1, handshake_wait_pace) != HANDSHAKE_ANSWER_1)
            continue;
        if (card_exchange_byte_wait(HANDSHAKE_CALL_2, handshake_wait_pace) == HANDSHAKE_ANSWER_2)
            return;
    }
}

// The rest of the header after the command byte. Returns the acceptance:
// 0 when the device refuses the command.
uint8_t card_send_header_rest(const command_row& command) {
    card_exchange_byte(job.slow_mode);
    if (names_mempak(command))
        card_exchange_byte(job.mempak_number);
    return card_exchange_byte(0x00);
}

// Every upload byte is an exchange whose answer the PC does not look at.
void card_send_upload_byte(uint8_t byte) {
    card_exchange_byte(byte);
}

int card_upload(const command_row& command) {
    std::printf("%s", command.message);
    card_send_word(static_cast<uint32_t>(job.data_length));
    uint32_t sum = 0;
    if (send_upload_bytes(card_send_upload_byte, &sum) != 0)
        return 1;
    // The device's verdict on an upload is not read.
    card_exchange_byte(checksum_high_byte(sum));
    card_exchange_byte(checksum_low_byte(sum));
    return 0;
}

// One value of a slow-mode download: received, echoed, then confirmed or
// asked for again, for as long as the device rejects it.
uint8_t card_receive_confirmed_byte() {
    for (;;) {
        uint8_t value = card_exchange_byte(0x00);
        card_exchange_byte(value);
        if (card_exchange_byte(SLOW_CONFIRM) != 0)
            return value;
    }
}

// Every value after the length: in normal mode the answer to an exchange of 0.
uint8_t card_receive_download_byte(bool slow) {
    return slow ? card_receive_confirmed_byte() : card_exchange_byte(0x00);
}

int32_t card_receive_length(bool slow) {
    for (;;) {
        uint32_t length = card_receive_word();
        if (!slow)
            return static_cast<int32_t>(length);
        card_send_word(length);
        if (card_exchange_byte(SLOW_CONFIRM) != 0)
            return static_cast<int32_t>(length);
    }
}

int card_download(const command_row& command) {
    bool slow = job.slow_mode != 0;
    std::printf("%s", command.message);
    job.data_length = card_receive_length(slow);

    uint32_t sum = 0;
    for (int32_t i = 0; i < job.data_length; ++i)
        store_download_byte(card_receive_download_byte(slow), i, command.shows_progress, &sum);
    uint32_t high = card_receive_download_byte(slow);
    uint32_t low = card_receive_download_byte(slow);
    return judge_download(high * 256 + low, sum);
}

// The command byte, as every byte the card sends, is an exchange whose
// answer the PC does not look at.
void card_send_command_byte(uint8_t code) {
    card_exchange_byte(code);
}

constexpr dialogue_steps card_steps = {
    .handshake = card_handshake,
    .send_rom = card_send_rom,
    .send_command_byte = card_send_command_byte,
    .send_header_rest = card_send_header_rest,
    .upload = card_upload,
    .download = card_download,
};

} // namespace

int card_dialogue() {
    return carry_out_command(card_steps);
}
