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
    const uint16_t ports[] = {CARD_DATA_PORT, CARD_STATUS_PORT};
    port_access_open(ports, 2);
}

void card_port_loop(uint64_t byte_count) {
    uint8_t value = 0;
    for (uint64_t i = 0; i < byte_count + CARD_EXCHANGES_BESIDES_BYTES; ++i) {
        port_write(CARD_DATA_PORT, value);
        port_read(CARD_STATUS_PORT);
        value = uint8_t(port_read(CARD_DATA_PORT) + 1);
    }
}

} // namespace

const bench_build BENCH_BUILDS[] = {
    {.name = "card",
     .variant = LINK_CARD,
     .port = &bench_card_port,
     .open_ports = card_open_ports,
     .port_loop = card_port_loop},
};
const int BENCH_BUILD_COUNT = sizeof BENCH_BUILDS / sizeof BENCH_BUILDS[0];

const bench_build* bench_build_named(const char* name) {
    for (const bench_build& b : BENCH_BUILDS)
        if (std::strcmp(b.name, name) == 0)
            return &b;
    return nullptr;
}
