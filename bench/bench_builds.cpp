// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_builds.h"

#include <cstring>

#include "bench_port.h"
#include "platform/port_io.h"

namespace {

constexpr uint16_t CARD_DATA_PORT = 0x310;
constexpr uint16_t CARD_STATUS_PORT = 0x312;

// Besides one exchange per ROM byte, a card -loadrom makes two for the
// handshake, nine for the start byte, the address and the length, and four
// for the checksum and the device's status: each one write, one status read
// and one data read against a port that is never busy.
constexpr uint64_t CARD_EXCHANGES_BESIDES_BYTES = 2 + 9 + 4;

void card_open_ports() {
    const port_claim claims[] = {{CARD_DATA_PORT, PORT_ROLE_DATA},
                                 {CARD_STATUS_PORT, PORT_ROLE_STATUS}};
    port_access_open(claims, 2);
}

void card_port_loop(uint64_t byte_count) {
    uint8_t value = 0;
    for (uint64_t i = 0; i < byte_count + CARD_EXCHANGES_BESIDES_BYTES; ++i) {
        port_write(CARD_DATA_PORT, value);
        port_read(CARD_STATUS_PORT);
        value = uint8_t(port_read(CARD_DATA_PORT) + 1);
    }
}

constexpr uint16_t LPT_DATA = 0x378;
constexpr uint16_t LPT_STATUS = 0x379;
constexpr uint16_t LPT_CONTROL = 0x37A;
constexpr uint16_t LPT_ECR = 0x77A;

void lpt_open_ports() {
    const port_claim claims[] = {{LPT_DATA, PORT_ROLE_DATA},
                                 {LPT_STATUS, PORT_ROLE_STATUS},
                                 {LPT_CONTROL, PORT_ROLE_CONTROL},
                                 {LPT_ECR, PORT_ROLE_EXTENDED_CONTROL}};
    port_access_open(claims, 4);
}

// One byte cycle: the control writes around an optional data read and write.
uint8_t lpt_cycle(bool read, bool write, uint8_t value) {
    uint8_t got = 0;
    port_write(LPT_CONTROL, 0x26);
    if (read)
        got = port_read(LPT_DATA);
    port_write(LPT_CONTROL, 0x04);
    if (write)
        port_write(LPT_DATA, value);
    port_write(LPT_CONTROL, 0x05);
    port_write(LPT_CONTROL, 0x04);
    return got;
}

// A parallel-port -loadrom against a port that is always ready: the set-up
// and its strobe, 'W' strobed and three exchanges of the handshake; the
// start byte, address, length, every ROM byte and the checksum sent, each
// after one status read; one byte received and two exchanged at the end.
void lpt_port_loop(uint64_t byte_count) {
    port_write(LPT_ECR, uint8_t((port_read(LPT_ECR) & 0x1F) | 0x20));
    port_write(LPT_CONTROL, 0x04);
    wait_milliseconds(1);
    lpt_cycle(false, true, 0xFF);
    lpt_cycle(false, true, 'W');
    for (int i = 0; i < 3; ++i) {
        port_read(LPT_STATUS);
        lpt_cycle(true, true, 'B');
    }
    uint8_t value = 0;
    for (uint64_t i = 0; i < 1 + 4 + 4 + byte_count + 2; ++i) {
        port_read(LPT_STATUS);
        lpt_cycle(false, true, value++);
    }
    port_read(LPT_STATUS);
    lpt_cycle(true, false, 0);
    for (int i = 0; i < 2; ++i) {
        port_read(LPT_STATUS);
        lpt_cycle(true, true, 0);
    }
}

} // namespace

const bench_build BENCH_BUILDS[] = {
    {.name = "card",
     .link = &card_link_operations,
     .port = &bench_card_port,
     .open_ports = card_open_ports,
     .port_loop = card_port_loop},
    {.name = "lpt",
     .link = &lpt_link_operations,
     .port = &bench_lpt_port,
     .open_ports = lpt_open_ports,
     .port_loop = lpt_port_loop},
};
const int BENCH_BUILD_COUNT = sizeof BENCH_BUILDS / sizeof BENCH_BUILDS[0];

const bench_build* bench_build_named(const char* name) {
    for (const bench_build& b : BENCH_BUILDS)
        if (std::strcmp(b.name, name) == 0)
            return &b;
    return nullptr;
}
