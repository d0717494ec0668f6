// SPDX-License-Identifier: GPL-3.0-or-later
// The conversation over the parallel port. It carries the same commands,
// headers, checksums and messages as the card's, but every byte is either
// sent, received, or both in one cycle (the CD64's byte read before the PC's
// goes out), and the CD64 puts a few bytes of its own on the lines that the
// PC reads and does not look at.

#include "dialogue/lpt_dialogue.h"

#include <cstdio>

#include "dialogue/command_table.h"
#include "dialogue/dialogue_messages.h"
#include "dialogue/download_verdict.h"
#include "dialogue/failure_advice.h"
#include "dialogue/handshake_wait.h"
#include "dialogue/lpt_fixed_length_notice.h"
#include "dialogue/transfer_bytes.h"
#include "dialogue/transfer_checksum.h"
#include "job/job_state.h"
#include "link/lpt_link.h"

namespace {

constexpr uint8_t HANDSHAKE_CALL = 'W';
constexpr uint8_t HANDSHAKE_REPLY = 'B';
constexpr uint8_t HANDSHAKE_ANSWER_2 = 'R';
constexpr uint8_t HANDSHAKE_ANSWER_3 = 'W';

// 'W' goes out without waiting for the device; then three exchanges, of
// which the first byte read means nothing. The device may be busy with a
// game for as long as it likes: no bound here (handshake_wait.h paces the
// wait and names it when it goes on).
void lpt_handshake() {
    handshake_wait_begin("the parallel port at 0x378");
    for (;; handshake_wait_pace()) {
        lpt_strobe_out(HANDSHAKE_CALL);
        lpt_exchange_byte_wait(HANDSHAKE_REPLY, handshake_wait_pace);
        uint8_t second = lpt_exchange_byte_wait(HANDSHAKE_REPLY, handshake_wait_pace);
        uint8_t third = lpt_exchange_byte_wait(HANDSHAKE_REPLY, handshake_wait_pace);
        if (second == HANDSHAKE_ANSWER_2 && third == HANDSHAKE_ANSWER_3)
            return;
    }
}

// The rest of the header after the command byte. Returns the acceptance:
// 0 when the device refuses the command.
uint8_t lpt_send_header_rest(const command_row& command) {
    lpt_send_byte(job.slow_mode);
    if (names_mempak(command))
        lpt_send_byte(job.mempak_number);
    return lpt_receive_byte();
}

int lpt_upload(const command_row& command) {
    std::printf("%s", command.message);
    lpt_send_word(static_cast<uint32_t>(job.data_length));
    uint32_t sum = 0;
    if (send_upload_bytes(lpt_send_byte, &sum) != 0)
        return 1;
    // The device's bytes read with the checksum are not looked at.
    lpt_exchange_byte(checksum_high_byte(sum));
    lpt_exchange_byte(checksum_low_byte(sum));
    return 0;
}

// One value of a slow-mode download: received, echoed, then confirmed by
// the next byte (non-zero) or asked for again (0), without limit.
uint8_t lpt_receive_confirmed_byte() {
    for (;;) {
        uint8_t value = lpt_receive_byte();
        lpt_send_byte(value);
        if (lpt_receive_byte() != 0)
            return value;
    }
}

int32_t lpt_receive_confirmed_length() {
    for (;;) {
        uint32_t length = lpt_receive_word();
        lpt_send_word(length);
        if (lpt_receive_byte() != 0)
            return static_cast<int32_t>(length);
    }
}

int lpt_download(const command_row& command) {
    bool slow = job.slow_mode != 0;
    lpt_receive_byte(); // offered ahead of every download; not looked at
    std::printf("%s", command.message);

    uint32_t sum = 0;
    uint32_t high = 0, low = 0;
    uint32_t announced = 0;
    if (slow) {
        job.data_length = lpt_receive_confirmed_length();
        for (int32_t i = 0; i < job.data_length; ++i)
            store_download_byte(lpt_receive_confirmed_byte(), i, command.shows_progress, &sum);
        high = lpt_receive_confirmed_byte();
        low = lpt_receive_confirmed_byte();
    } else {
        announced = lpt_receive_word();
        job.data_length = static_cast<int32_t>(announced);
        // A mempak or SRAM save moves the whole memory in this mode,
        // whatever length the CD64 announces.
        if (command.lpt_normal_length != AS_ANNOUNCED) {
            lpt_receive_byte(); // follows the length; not looked at
            job.data_length = command.lpt_normal_length;
        }
        for (int32_t i = 0; i < job.data_length; ++i)
            store_download_byte(lpt_receive_byte(), i, command.shows_progress, &sum);
        high = lpt_exchange_byte(0x00);
        low = lpt_exchange_byte(0x00);
    }
    int verdict = judge_download(high * 256 + low, sum);
    if (verdict == 0 && command.lpt_normal_length != AS_ANNOUNCED && !slow)
        notice_bytes_left_behind(announced, job.data_length);
    return verdict;
}

constexpr dialogue_steps lpt_steps = {
    .handshake = lpt_handshake,
    .send_rom = lpt_send_rom,
    .send_command_byte = lpt_send_byte,
    .send_header_rest = lpt_send_header_rest,
    .upload = lpt_upload,
    .download = lpt_download,
};

} // namespace

int lpt_dialogue() {
    return carry_out_command(lpt_steps);
}
