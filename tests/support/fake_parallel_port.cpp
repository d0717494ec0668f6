// SPDX-License-Identifier: GPL-3.0-or-later
#include "fake_parallel_port.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>

#include "job/job_state.h"
#include "platform/port_driver.h"

// Plays a parallel port for tests: fake_read and fake_write answer from and log into the global
// parallel_port, which a test scripts beforehand and inspects afterwards.
// install_fake_parallel_port resets that state, puts the driver table in place and opens it, so it
// has to run before the script is set, or the script is wiped. The run of status reads is counted
// outside the struct, and each other access, a take() or a new install starts it again at zero.
fake_parallel_port parallel_port;

namespace {

constexpr uint16_t data_port = 0x378;
constexpr uint16_t status_port = 0x379;
constexpr uint16_t ecr_port = 0x77A;

uint64_t status_reads_in_a_row = 0;

int fake_open(const char*, const port_claim*, int) {
    return 0;
}

uint8_t fake_read(uint16_t port) {
    auto& log = parallel_port.accesses;
    if (port == status_port) {
        ++status_reads_in_a_row;
        // Only a status read directly after another one raises the last entry's count, so a long
        // polling loop costs one entry.
        if (!log.empty() && log.back().op == port_access::read && log.back().port == status_port)
            ++log.back().value;
        else
            log.push_back(status_reads(1));
        // With ready_on_read 3, the first two reads of a run give busy_status and the third and
        // later ones ready_status. A write or a wait starts the run over, so the port is busy
        // again.
        bool ready = parallel_port.ready_on_read != 0 &&
                     status_reads_in_a_row >= parallel_port.ready_on_read;
        return ready ? parallel_port.ready_status : parallel_port.busy_status;
    }
    status_reads_in_a_row = 0;
    uint8_t value = 0xEE;
    // The ECR read gives the scripted ecr value each time; fake_write only logs, so a write to
    // this port does not change it.
    if (port == ecr_port) {
        value = parallel_port.ecr;
    } else if (port == data_port && !parallel_port.data_answers.empty()) {
        value = parallel_port.data_answers.front();
        parallel_port.data_answers.pop_front();
    } else {
        // ADD_FAILURE marks the test failed but lets it run on, so the read still returns 0xEE and
        // is logged.
        ADD_FAILURE() << "read of port 0x" << std::hex << port << " that nobody scripted";
    }
    log.push_back(read_of(port, value));
    return value;
}

void fake_write(uint16_t port, uint8_t value) {
    status_reads_in_a_row = 0;
    parallel_port.accesses.push_back(write_of(port, value));
}

void fake_wait(unsigned milliseconds) {
    status_reads_in_a_row = 0;
    parallel_port.accesses.push_back(wait_of(milliseconds));
}

void fake_close() {
    if (parallel_port.report_at_close)
        std::printf("%s", describe(parallel_port.accesses).c_str());
}

const port_driver fake_parallel_port_driver = {
    .prefix = "",
    .argument = ARGUMENT_NONE,
    .form = "fake parallel port",
    .help = "a parallel port that records, for the link's tests",
    .reaches_hardware = false,
    .opens_with_privilege = false,
    .open = fake_open,
    .read = fake_read,
    .write = fake_write,
    .wait = fake_wait,
    .close = fake_close,
};

} // namespace

port_access read_of(uint16_t port, uint8_t value) {
    return {port_access::read, port, value};
}
port_access write_of(uint16_t port, uint8_t value) {
    return {port_access::write, port, value};
}
port_access status_reads(uint32_t count) {
    return {port_access::read, status_port, count};
}
port_access wait_of(unsigned milliseconds) {
    return {port_access::wait, 0, milliseconds};
}

std::vector<port_access> fake_parallel_port::take() {
    std::vector<port_access> taken;
    taken.swap(accesses);
    status_reads_in_a_row = 0;
    return taken;
}

std::string describe(const std::vector<port_access>& accesses) {
    std::string text;
    char line[48];
    for (const port_access& a : accesses) {
        if (a.op == port_access::wait)
            std::snprintf(line, sizeof line, "wait %u ms\n", a.value);
        else if (a.op == port_access::read && a.port == status_port)
            std::snprintf(line, sizeof line, "%u status reads\n", a.value);
        else
            std::snprintf(line, sizeof line, "%s 0x%03X 0x%02X\n",
                          a.op == port_access::read ? "read" : "write", a.port, a.value);
        text += line;
    }
    return text;
}

void PrintTo(const port_access& access, std::ostream* os) {
    std::string text = describe({access});
    // describe ends each entry with a newline, so the text is never empty here and loses just
    // that.
    text.pop_back();
    *os << text;
}

void install_fake_parallel_port() {
    parallel_port = fake_parallel_port{};
    status_reads_in_a_row = 0;
    job_state_reset();
    job.port_base = data_port;
    port_driver_override(&fake_parallel_port_driver);
    const port_claim claims[] = {{data_port, PORT_ROLE_DATA},
                                 {status_port, PORT_ROLE_STATUS},
                                 {0x37A, PORT_ROLE_CONTROL},
                                 {ecr_port, PORT_ROLE_EXTENDED_CONTROL}};
    port_access_open(claims, 4);
}
