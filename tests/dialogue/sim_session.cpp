/*
 * Scripts the expected talk between PC and CD64, runs the real program against a simulated device
 * and reads back the talk that took place. A test builds its expectation by chaining calls on a
 * chat, each appending exchanges in order. A sim_session owns the device folder; run() points the
 * program at it, and wire() then parses the log found there. same_wire() compares the two lists
 * and shows only the stretch around the first difference.
 */
#include "sim_session.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "sim/sim_device.h"

const std::string banner = "\nTavrel by Quillbert - VELDRAKE - Comms Link version\n";
const std::string waiting = "\nWaiting for CD64 to respond ...\n";

// Each exchange becomes sent>answer/reads, the bytes in hex: 0x57 answered by 0x52 after one read
// gives "57>52/1 ".
std::string describe(const std::vector<exchange>& wire) {
    std::ostringstream s;
    char line[32];
    for (const exchange& e : wire) {
        std::snprintf(line, sizeof line, "%02X>%02X/%d ", e.sent, e.answer, e.reads);
        s << line;
    }
    return s.str();
}

uint32_t sum_of(const bytes& data) {
    uint32_t sum = 0;
    // Reduced after each byte, so the sum cannot overflow however long the data: 17 bytes of 0xFF
    // add up to 4335 and give 239.
    for (uint8_t b : data)
        sum = (sum + b) % 4096;
    return sum;
}

::testing::AssertionResult same_wire(const std::vector<exchange>& actual,
                                     const std::vector<exchange>& expected) {
    // Ends as the index of the first difference, or as the shorter length where one list is the
    // start of the other.
    size_t first = 0;
    while (first < actual.size() && first < expected.size() && actual[first] == expected[first])
        ++first;
    if (first == actual.size() && first == expected.size())
        return ::testing::AssertionSuccess();
    // The window opens three exchanges early, or at 0, since the unsigned subtraction would wrap
    // below that. A difference at 10 shows exchanges 7 to 14.
    size_t from = first > 3 ? first - 3 : 0;
    auto window = [from](const std::vector<exchange>& w) {
        // Both ends are clamped to this list's own size, because either conversation may stop
        // before the window does.
        std::vector<exchange> part(w.begin() + std::min(from, w.size()),
                                   w.begin() + std::min(from + 8, w.size()));
        return describe(part);
    };
    return ::testing::AssertionFailure()
           << "the conversations part at exchange " << first << " of " << actual.size()
           << " (expected " << expected.size() << ")\n  actual from " << from << ":   "
           << window(actual) << "\n  expected from " << from << ": " << window(expected);
}

chat& chat::handshake() {
    return x('W', 'R').x('B', 'W');
}

chat& chat::x(uint8_t sent, uint8_t answer, int reads) {
    wire_.push_back({sent, answer, reads});
    return *this;
}

chat& chat::sent_word(uint32_t word, int reads) {
    // Highest byte first: 10 goes out as 0, 0, 0, 10.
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
    return x(0x00, value).x(value, 0x00).x(0x02, confirmation);
}

// The device path is built from work_, so work_ must stay declared before device_ in the class.
sim_session::sim_session() : device_(work_ / "device") {
    std::string error;
    if (!sim_device_init(device_, error))
        throw std::runtime_error("cannot make the simulated CD64: " + error);
    // Writes the file even for a test without faults, as wire() needs the transcript switched on.
    faults("");
}

void sim_session::faults(const std::string& lines) const {
    write_text(device_ + "/faults", "transcript\n" + lines);
}

program_result sim_session::run(const std::vector<std::string>& args, const run_limits& limits,
                                const environment& env) const {
    environment all = env;
    all.emplace_back("CD64_IO", "sim:" + device_);
    return run_program(cd64_path(), args, all, limits);
}

std::vector<exchange> sim_session::wire() const {
    std::vector<exchange> wire;
    std::istringstream log(read_text(device_ + "/wire.log"));
    std::string sent, answer;
    int reads;
    // The bytes are read as text because they are hex, while the count is decimal: "57 52 1"
    // becomes {0x57, 0x52, 1}. An empty log gives an empty list.
    while (log >> sent >> answer >> reads)
        wire.push_back({static_cast<uint8_t>(std::stoul(sent, nullptr, 16)),
                        static_cast<uint8_t>(std::stoul(answer, nullptr, 16)), reads});
    return wire;
}
