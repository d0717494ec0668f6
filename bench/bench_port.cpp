// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_port.h"

port_access_counts bench_port_counts = {};

namespace {

constexpr uint16_t CARD_DATA_PORT = 0x310;
constexpr uint8_t HANDSHAKE_CALL_1 = 'W';
constexpr uint8_t HANDSHAKE_ANSWER_1 = 'R';
constexpr uint8_t HANDSHAKE_CALL_2 = 'B';
constexpr uint8_t HANDSHAKE_ANSWER_2 = 'W';

uint8_t card_last_written = 0;
// Set once the second call is answered. From then on 'W' and 'B' are plain data; without this flag
// a ROM byte 0x57 would read back as 'R'.
bool card_handshake_done = false;

int card_open(const char*, const port_claim*, int) {
    return 0;
}

// The answer depends on the last byte written: write 'W' and read 'R', write 'B' and read 'W',
// then write 0x57 and read 0x57. A repeated first call gets the same answer again, since only the
// second one changes state.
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

// The port is ignored: a write to any port replaces the byte that the next data read answers from.
void card_write(uint16_t, uint8_t value) {
    ++bench_port_counts.writes;
    card_last_written = value;
}

void card_wait(unsigned) {}

void card_close() {}

} // namespace

namespace {

// Set by counting_port_driver before it hands out the table; the forwarding functions use it
// without a null check.
const port_driver* counted_driver = nullptr;
const char* counted_argument = "";

// Passes on the argument saved when the form was looked up, not the one the caller gives, because
// this driver's own table declares that it takes none.
int counted_open(const char*, const port_claim* claims, int count) {
    return counted_driver->open(counted_argument, claims, count);
}

uint8_t counted_read(uint16_t port) {
    ++bench_port_counts.reads;
    return counted_driver->read(port);
}

void counted_write(uint16_t port, uint8_t value) {
    ++bench_port_counts.writes;
    counted_driver->write(port, value);
}

void counted_wait(unsigned milliseconds) {
    counted_driver->wait(milliseconds);
}

void counted_close() {
    counted_driver->close();
}

const port_driver counting_driver = {
    .prefix = "",
    .argument = ARGUMENT_NONE,
    .form = "counted",
    .help = "the driver CD64_IO names, every access counted",
    .reaches_hardware = false,
    .opens_with_privilege = false,
    .open = counted_open,
    .read = counted_read,
    .write = counted_write,
    .wait = counted_wait,
    .close = counted_close,
};

} // namespace

// There is one saved driver, so a later call also redirects a table returned earlier.
const port_driver* counting_port_driver(const char* cd64_io) {
    counted_driver = port_driver_for(cd64_io, &counted_argument);
    return counted_driver ? &counting_driver : nullptr;
}

const port_driver bench_card_port = {
    .prefix = "",
    .argument = ARGUMENT_NONE,
    .form = "bench card",
    .help = "a Comms Link card that is never busy",
    .reaches_hardware = false,
    .opens_with_privilege = false,
    .open = card_open,
    .read = card_read,
    .write = card_write,
    .wait = card_wait,
    .close = card_close,
};

namespace {

constexpr uint16_t LPT_DATA_PORT = 0x378;
constexpr uint16_t LPT_ECR_PORT = 0x77A;
// The data bytes a parallel-port -loadrom reads, in order: the handshake's
// unexamined byte, 'R' and 'W'; the byte ahead of the status; 'O' and 'K'.
constexpr uint8_t LPT_BYTES_READ[] = {0x00, 'R', 'W', 0x00, 'O', 'K'};
// Advanced by data reads only, so however many status or ECR reads come between, the sequence
// keeps its place.
unsigned lpt_data_reads = 0;

int lpt_open(const char*, const port_claim*, int) {
    return 0;
}

uint8_t lpt_read(uint16_t port) {
    ++bench_port_counts.reads;
    if (port == LPT_ECR_PORT)
        return 0x15;
    if (port != LPT_DATA_PORT)
        return 0x00; // status: ready
    // The sequence starts over after its six bytes: the seventh data read has index 6, and 6 % 6
    // gives the first byte again.
    uint8_t value = LPT_BYTES_READ[lpt_data_reads % sizeof LPT_BYTES_READ];
    ++lpt_data_reads;
    return value;
}

void lpt_write(uint16_t, uint8_t) {
    ++bench_port_counts.writes;
}

void lpt_wait(unsigned) {}

void lpt_close() {}

} // namespace

const port_driver bench_lpt_port = {
    .prefix = "",
    .argument = ARGUMENT_NONE,
    .form = "bench parallel port",
    .help = "a parallel port whose CD64 is never busy",
    .reaches_hardware = false,
    .opens_with_privilege = false,
    .open = lpt_open,
    .read = lpt_read,
    .write = lpt_write,
    .wait = lpt_wait,
    .close = lpt_close,
};
