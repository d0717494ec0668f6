// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering_driver.h"

#include <cstdio>

#include "platform/port_io.h"

// Plays the hardware's part in an in-process run: reads are served from a caller's buffer, and
// accesses are listed in the order they happened. This state is shared by the whole file, so
// answer_ports_from has to come before each run and recorded_port_accesses after it.
const char* const ANSWERS_USED_UP_MESSAGE = "\nThe fuzzed device's answers are used up!\n";

namespace {

const uint8_t* next_answer = nullptr;
const uint8_t* answers_end = nullptr;
uint16_t status_register = 0;
std::vector<port_access> accesses;

int answering_open(const char*, const port_claim*, int) {
    return 0;
}

uint8_t answering_read(uint16_t port) {
    // Two null pointers also compare equal, so a run given no answers ends at its first read.
    if (next_answer == answers_end) {
        std::printf("%s", ANSWERS_USED_UP_MESSAGE);
        end_program(1);
    }
    uint8_t value = *next_answer++;
    // A status read still uses up an answer, although it leaves no record.
    if (port != status_register)
        accesses.push_back({port_access::read, port, value});
    return value;
}

void answering_write(uint16_t port, uint8_t value) {
    accesses.push_back({port_access::write, port, value});
}

void answering_wait(unsigned milliseconds) {
    accesses.push_back(
        {port_access::wait, 0, static_cast<uint8_t>(milliseconds > 255 ? 255 : milliseconds)});
}

void answering_close() {}

} // namespace

void answer_ports_from(const uint8_t* answers, size_t size, uint16_t status_port) {
    // Only pointers are kept, so the caller's buffer must outlive the run.
    next_answer = answers;
    answers_end = answers + size;
    status_register = status_port;
    accesses.clear();
}

const std::vector<port_access>& recorded_port_accesses() {
    return accesses;
}

const port_driver answering_port_driver = {
    .prefix = "answering",
    .argument = ARGUMENT_NONE,
    .form = "answering",
    .help = "answers every read from a fuzz input",
    .reaches_hardware = false,
    .opens_with_privilege = false,
    .open = answering_open,
    .read = answering_read,
    .write = answering_write,
    .wait = answering_wait,
    .close = answering_close,
};
