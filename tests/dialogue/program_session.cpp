// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_session.h"

#include "cd64_build.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "sim/sim_device.h"

const std::string banner = card_build().banner;
const std::string waiting = "\nWaiting for CD64 to respond ...\n";

// Each step reads sent>answer/reads in hex, hex and decimal, so a 'W' answered by 'R' after one
// read appears as 57>52/1.
std::string describe(const std::vector<exchange>& wire) {
    std::ostringstream s;
    char line[32];
    for (const exchange& e : wire) {
        std::snprintf(line, sizeof line, "%02X>%02X/%d ", e.sent, e.answer, e.reads);
        s << line;
    }
    return s.str();
}

namespace {

// Equal conversations, or where they first part, with a few steps around;
// unit names a step ("exchange", "cycle").
template <typename Step>
::testing::AssertionResult same_steps(const std::vector<Step>& actual,
                                      const std::vector<Step>& expected, const char* unit) {
    size_t first = 0;
    // The scan stops at the end of the shorter conversation, so one that is merely the start of
    // the other ends here with a position equal to its length and is reported as a difference.
    while (first < actual.size() && first < expected.size() && actual[first] == expected[first])
        ++first;
    if (first == actual.size() && first == expected.size())
        return ::testing::AssertionSuccess();
    // Three steps of lead-in are shown. The test comes before the subtraction because size_t would
    // wrap below zero: parting at 10 shows from 7, parting at 2 shows from 0.
    size_t from = first > 3 ? first - 3 : 0;
    // At most eight steps are cut out, fewer when the conversation ends sooner; the clamp keeps
    // the end iterator inside the vector.
    auto window = [from](const std::vector<Step>& w) {
        std::vector<Step> part(w.begin() + std::min(from, w.size()),
                               w.begin() + std::min(from + 8, w.size()));
        return describe(part);
    };
    return ::testing::AssertionFailure()
           << "the conversations part at " << unit << " " << first << " of " << actual.size()
           << " (expected " << expected.size() << ")\n  actual from " << from << ":   "
           << window(actual) << "\n  expected from " << from << ": " << window(expected);
}

} // namespace

::testing::AssertionResult same_wire(const std::vector<exchange>& actual,
                                     const std::vector<exchange>& expected) {
    return same_steps(actual, expected, "exchange");
}

chat& chat::handshake() {
    return x('W', 'R').x('B', 'W');
}

// The other builders of this class all end up here, and returning the object is what lets the
// steps be chained.
chat& chat::x(uint8_t sent, uint8_t answer, int reads) {
    wire_.push_back({sent, answer, reads});
    return *this;
}

chat& chat::sent_word(uint32_t word, int reads) {
    // The most significant byte goes first: 0x12345678 becomes 12, 34, 56, 78. The shift has to be
    // signed, as the loop ends when it drops to -8.
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t b = static_cast<uint8_t>(word >> shift);
        x(b, b, reads);
    }
    return *this;
}

chat& chat::received_word(uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        x(0x00, static_cast<uint8_t>(word >> shift));
    return *this;
}

chat& chat::received_bytes(const bytes& data) {
    for (uint8_t b : data)
        x(0x00, b);
    return *this;
}

chat& chat::sent_bytes(const bytes& data, uint8_t answer) {
    for (uint8_t b : data)
        x(b, answer);
    return *this;
}

chat& chat::echoed_bytes(const bytes& data, int reads) {
    for (uint8_t b : data)
        x(b, b, reads);
    return *this;
}

chat& chat::slow_value(uint8_t value, uint8_t confirmation) {
    // On the card a slow value takes three exchanges: a 0 fetches it, the value itself is sent
    // back, and 0x02 asks for the confirmation. The parallel port's version has no such request
    // byte.
    return x(0x00, value).x(value, 0x00).x(0x02, confirmation);
}

program_session::program_session(const cd64_build& build)
    : build_(build), device_(work_ / "device") {
    std::string error;
    // Throwing from the constructor fails the test with the device's own reason, before any
    // program runs against a half-made folder.
    if (!sim_device_init(device_, error))
        throw std::runtime_error("cannot make the simulated CD64: " + error);
    // Even a test that sets no faults needs the file, since the transcript line in it goes with
    // the wire.log read by wire() and cycles().
    faults("");
}

void program_session::faults(const std::string& lines) const {
    write_text(device_ + "/faults", "transcript\n" + lines);
}

program_result program_session::run(const std::vector<std::string>& args, const run_limits& limits,
                                    const environment& env) const {
    // The caller's variables are copied first because env is const; CD64_IO is then added to point
    // the program at this session's device folder.
    environment all = env;
    all.emplace_back("CD64_IO", "sim:" + device_);
    return run_program(build_.executable, args, all, limits);
}

std::vector<exchange> program_session::wire() const {
    std::vector<exchange> wire;
    std::istringstream log(read_text(device_ + "/wire.log"));
    std::string sent, answer;
    int reads;
    // Reading stops at the first incomplete triple. This is for the card's transcript only:
    // std::stoul throws on the "--" that the parallel port's has for a missing byte.
    while (log >> sent >> answer >> reads)
        wire.push_back({static_cast<uint8_t>(std::stoul(sent, nullptr, 16)),
                        static_cast<uint8_t>(std::stoul(answer, nullptr, 16)), reads});
    return wire;
}

namespace {

// A cycle without a read or a write is kept apart from one that carried 0x00, so the two never
// compare equal.
std::optional<uint8_t> cycle_byte(const std::string& field) {
    if (field == "--")
        return std::nullopt;
    return static_cast<uint8_t>(std::stoul(field, nullptr, 16));
}

std::string cycle_text(const cycle& c) {
    char text[32];
    auto byte = [](std::optional<uint8_t> b) {
        char part[4] = "--";
        if (b)
            std::snprintf(part, sizeof part, "%02X", *b);
        return std::string(part);
    };
    // The strings made by byte() live until the end of this statement, so their c_str() pointers
    // hold for the call. A strobed 'W' comes out as -->57/0.
    std::snprintf(text, sizeof text, "%s>%s/%d ", byte(c.read).c_str(), byte(c.written).c_str(),
                  c.status_reads);
    return text;
}

} // namespace

std::vector<cycle> program_session::cycles() const {
    std::vector<cycle> wire;
    std::istringstream log(read_text(device_ + "/wire.log"));
    std::string read, written;
    int status_reads;
    while (log >> read >> written >> status_reads)
        wire.push_back({cycle_byte(read), cycle_byte(written), status_reads});
    return wire;
}

std::string describe(const std::vector<cycle>& wire) {
    std::string text;
    for (const cycle& c : wire)
        text += cycle_text(c);
    return text;
}

::testing::AssertionResult same_cycles(const std::vector<cycle>& actual,
                                       const std::vector<cycle>& expected) {
    return same_steps(actual, expected, "cycle");
}

lpt_chat& lpt_chat::setup_and_handshake(uint8_t first) {
    // The argument is the byte on the lines at the PC's first read; the two after it must be 'R'
    // and 'W'. With the strobe of 0xFF this makes 5 cycles.
    return strobed(0xFF).handshake(first, 'R', 'W');
}

lpt_chat& lpt_chat::handshake(uint8_t first, uint8_t second, uint8_t third) {
    return strobed('W').exchanged(first, 'B').exchanged(second, 'B').exchanged(third, 'B');
}

lpt_chat& lpt_chat::strobed(uint8_t written) {
    // A strobe is written without waiting for the device, hence no status reads; sent() differs
    // only in expecting the two reads of a busy device.
    wire_.push_back({std::nullopt, written, 0});
    return *this;
}

lpt_chat& lpt_chat::sent(uint8_t written) {
    wire_.push_back({std::nullopt, written, waited});
    return *this;
}

lpt_chat& lpt_chat::received(uint8_t read) {
    wire_.push_back({read, std::nullopt, waited});
    return *this;
}

lpt_chat& lpt_chat::exchanged(uint8_t read, uint8_t written) {
    wire_.push_back({read, written, waited});
    return *this;
}

lpt_chat& lpt_chat::sent_word(uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        sent(static_cast<uint8_t>(word >> shift));
    return *this;
}

lpt_chat& lpt_chat::received_word(uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        received(static_cast<uint8_t>(word >> shift));
    return *this;
}

lpt_chat& lpt_chat::sent_bytes(const bytes& data) {
    for (uint8_t b : data)
        sent(b);
    return *this;
}

lpt_chat& lpt_chat::received_bytes(const bytes& data) {
    for (uint8_t b : data)
        received(b);
    return *this;
}

lpt_chat& lpt_chat::slow_value(uint8_t value, uint8_t confirmation) {
    // The value goes back as an ordinary write and the confirmation is simply the next byte read:
    // three cycles, with no request in between.
    return received(value).sent(value).received(confirmation);
}

::testing::AssertionResult program_session::nothing_sent_past_setup() const {
    // The link decides how the transcript is read. The card must show no exchange at all, while
    // the parallel port must show exactly one cycle, so a handshake that had begun would fail the
    // comparison.
    if (build_.link == link_kind::card)
        return same_wire(wire(), {});
    return same_cycles(cycles(), lpt_chat().strobed(0xFF).wire());
}
