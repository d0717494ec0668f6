#include "bench_port.h"

port_access_counts bench_port_counts = {};

namespace {

constexpr uint16_t CARD_DATA_PORT = 0x310;
constexpr uint8_t HANDSHAKE_CALL_1 = 'W';
constexpr uint8_t HANDSHAKE_ANSWER_1 = 'R';
constexpr uint8_t HANDSHAKE_CALL_2 = 'B';
constexpr uint8_t HANDSHAKE_ANSWER_2 = 'W';

uint8_t card_last_written = 0;
bool card_handshake_done = false;

int card_open(const char*, const uint16_t*, int) {
    return 0;
}

uint8_t card_read(uint16_t port) {
    ++bench_port_counts.reads;
    if (port != CARD_DATA_PORT)
        return 0; // status: done
    if (!card_handshake_done && card_last_written == HANDSHAKE_CALL_1)
        return HANDSHAKE_ANSWER_1;
    if (!card_handshake_done && card_last_written == HANDSHAKE_CALL_2) {
        card_handshake_done = true;
        return HANDSHAKE_ANSWER_2;
    }
    return card_last_written;
}

void card_write(uint16_t, uint8_t value) {
    ++bench_port_counts.writes;
    card_last_written = value;
}

void card_wait(unsigned) {}

void card_close() {}

} // namespace

const port_driver bench_card_port = {
    .form = "bench",
    .opens_with_privilege = false,
    .open = card_open,
    .read = card_read,
    .write = card_write,
    .wait = card_wait,
    .close = card_close,
};
