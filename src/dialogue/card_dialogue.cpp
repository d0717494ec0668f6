#include "dialogue/card_dialogue.h"

#include <cstdio>

#include "dialogue/card_rom_upload.h"
#include "dialogue/progress.h"
#include "dialogue/transfer_checksum.h"
#include "dialogue/upload_source.h"
#include "job/job_state.h"
#include "job/save_file.h"
#include "link/card_link.h"

namespace {

constexpr uint8_t HANDSHAKE_CALL_1 = 'W';
constexpr uint8_t HANDSHAKE_ANSWER_1 = 'R';
constexpr uint8_t HANDSHAKE_CALL_2 = 'B';
constexpr uint8_t HANDSHAKE_ANSWER_2 = 'W';
// In slow mode the device's answer to this byte confirms (non-zero) or
// rejects (0) the value just echoed.
constexpr uint8_t SLOW_CONFIRM = 2;

// The device may be busy with a game for as long as it likes: no bound here.
void card_handshake() {
    for (;;) {
        if (card_exchange_byte_wait(HANDSHAKE_CALL_1) != HANDSHAKE_ANSWER_1)
            continue;
        if (card_exchange_byte_wait(HANDSHAKE_CALL_2) == HANDSHAKE_ANSWER_2)
            return;
    }
}

bool is_upload(uint8_t code) {
    return code >= CMD_LOAD_MEMPAK && code <= CMD_LOAD_BOOT;
}
bool is_mempak(uint8_t code) {
    return code == CMD_LOAD_MEMPAK || code == CMD_SAVE_MEMPAK;
}

// The rest of the header after the command byte. Returns the acceptance:
// 0 when the device refuses the command.
uint8_t card_send_header_rest() {
    card_exchange_byte(job.slow_mode);
    if (is_mempak(job.command_code))
        card_exchange_byte(job.mempak_number);
    return card_exchange_byte(0x00);
}

int card_upload() {
    std::printf("Sending file to CD64 ...\n");
    card_send_word(static_cast<uint32_t>(job.data_length));
    uint32_t sum = 0;
    for (int32_t i = 0; i < job.data_length; ++i) {
        int byte = next_upload_byte();
        if (byte == EOF)
            return 1;
        card_exchange_byte(static_cast<uint8_t>(byte));
        sum = checksum_add(sum, static_cast<uint8_t>(byte));
    }
    // The device's verdict on an upload is not read.
    card_exchange_byte(checksum_high_byte(sum));
    card_exchange_byte(checksum_low_byte(sum));
    std::printf("Done!\n");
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

void store_download_byte(uint8_t byte, int32_t index, uint32_t* sum) {
    std::fputc(byte, job.data_file);
    *sum = checksum_add(*sum, byte);
    if (job.command_code == CMD_DUMP_CART && progress_due(index))
        show_progress(index);
}

int card_download() {
    bool slow = job.slow_mode != 0;
    std::printf(job.command_code == CMD_DUMP_CART ? "Dumping cart from CD64:\n"
                                                  : "Receiving file from CD64 ...\n");
    job.data_length = card_receive_length(slow);

    uint32_t sum = 0;
    for (int32_t i = 0; i < job.data_length; ++i)
        store_download_byte(card_receive_download_byte(slow), i, &sum);
    uint32_t high = card_receive_download_byte(slow);
    uint32_t low = card_receive_download_byte(slow);
    unsigned long device_sum = high * 256 + low;
    if (device_sum != sum) {
        std::printf("Checksum error! Expected %lX, was %lX\n", device_sum,
                    static_cast<unsigned long>(sum));
        return 1;
    }
    if (finish_save_file() != 0)
        return 1;
    std::printf("Done!\n");
    return 0;
}

} // namespace

int card_dialogue() {
    card_handshake();
    if (job.command_code == CMD_LOAD_ROM)
        card_send_rom();

    card_exchange_byte(job.command_code);
    if (job.command_code == CMD_RUN_ROM || job.command_code == CMD_RUN_CART) {
        std::printf("Done!\n");
        return 0;
    }
    if (card_send_header_rest() == 0) {
        std::printf("There was an error!\n");
        return 1;
    }
    return is_upload(job.command_code) ? card_upload() : card_download();
}
