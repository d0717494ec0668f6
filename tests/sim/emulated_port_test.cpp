// SPDX-License-Identifier: GPL-3.0-or-later
// The two settings for a parallel port emulated by QEMU in hardware mode:
// dropped-data-writes (a data write reaches the device only when it changes
// the register) and irq-enable-bit (control bit 4 stays on while the kernel
// holds the port with its IRQ). Each lets exactly that through; the
// device's every other check stands.

#include "device_session.h"
#include "transfer_sum.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr uint16_t DATA = sim_lpt_data_port;
constexpr uint16_t STATUS = sim_lpt_status_port;
constexpr uint16_t CONTROL = sim_lpt_control_port;

// The PC's link behind such a port: data writes equal to the last one
// passed on (0xFF at first) never arrive, and every control write carries
// the interrupt enable bit when the port has an IRQ.
class emulated_port_pc {
  public:
    emulated_port_pc(sim_device* device, bool irq) : device_(device), irq_bit_(irq ? 0x10 : 0) {}

    void control(uint8_t value) { sim_device_write_port(device_, CONTROL, value | irq_bit_); }
    void data(uint8_t value) {
        if (value == passed_on_)
            return;
        passed_on_ = value;
        sim_device_write_port(device_, DATA, value);
    }
    bool wait() {
        for (int read = 0; read < 1000; ++read)
            if (!(sim_device_read_port(device_, STATUS) & 0x80))
                return true;
        return false;
    }
    uint8_t cycle(bool read, std::optional<uint8_t> written) {
        control(0x26);
        uint8_t received = read ? sim_device_read_port(device_, DATA) : 0;
        control(0x04);
        if (written)
            data(*written);
        control(0x05);
        control(0x04);
        return received;
    }
    void setup() {
        control(0x04);
        cycle(false, 0xFF);
    }
    uint8_t send(uint8_t value) {
        wait();
        return cycle(false, value);
    }
    uint8_t exchange(uint8_t value) {
        wait();
        return cycle(true, value);
    }
    uint8_t receive() {
        wait();
        return cycle(true, std::nullopt);
    }
    // 'W', then 'B' three times, of which only the first arrives.
    bool handshake() {
        cycle(false, 'W');
        exchange('B');
        uint8_t r = exchange('B');
        uint8_t w = exchange('B');
        return r == 'R' && w == 'W';
    }

  private:
    sim_device* device_;
    uint8_t irq_bit_;
    uint8_t passed_on_ = 0xFF;
};

struct lpt_device : device_session {
    explicit lpt_device(const std::string& faults)
        : device_session("ecr 35\n" + faults, 4096, sim_link::parallel_port) {}
};

// An EEPROM restore whose bytes come in runs, so that most data writes
// never arrive: the device keeps the bytes the lines held.
TEST(DroppedDataWrites, ARestoreOfRepeatedBytesKeepsEveryByte) {
    for (bool irq : {false, true}) {
        SCOPED_TRACE(irq ? "irq" : "no irq");
        lpt_device session(std::string("dropped-data-writes FF\n") +
                           (irq ? "irq-enable-bit\n" : ""));
        emulated_port_pc pc(session.device(), irq);
        bytes data(512);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i / 7 == 3 ? 0xFF : i / 7);
        pc.setup();
        ASSERT_TRUE(pc.handshake());
        pc.send(2); // EEPROM restore
        pc.send(0); // normal mode
        ASSERT_EQ(pc.receive(), 0x01);
        for (uint8_t byte : {0x00, 0x00, 0x02, 0x00})
            pc.send(byte);
        for (uint8_t byte : data)
            pc.send(byte);
        uint16_t sum = transfer_sum(data);
        pc.exchange(static_cast<uint8_t>(sum >> 8));
        pc.exchange(static_cast<uint8_t>(sum));
        EXPECT_TRUE(session.violations().empty()) << session.violations()[0];
        session.close();
        EXPECT_EQ(read_file(session.path("eeprom.bin")), data);
    }
}

// A receive writes nothing; the lines still hold the last byte sent, which
// must not be taken for a byte the PC sent where it has to send 0.
TEST(DroppedDataWrites, AReceiveIsNotABytePassedOn) {
    lpt_device session("dropped-data-writes FF\n");
    emulated_port_pc pc(session.device(), false);
    pc.setup();
    ASSERT_TRUE(pc.handshake());
    pc.send(9); // EEPROM save, leaving 0x09 on the lines
    pc.send(1); // slow mode, leaving 0x01
    ASSERT_EQ(pc.receive(), 0x01);
    pc.receive();
    EXPECT_TRUE(session.violations().empty()) << session.violations()[0];
}

struct tolerance_case {
    const char* name;
    const char* faults;
    bool dropping_port;
    bool irq;
    bool answered;        // the handshake read 'R' and 'W'
    const char* reported; // nullptr: no violation
};

void PrintTo(const tolerance_case& c, std::ostream* os) {
    *os << c.name;
}

class EmulatedPort : public ::testing::TestWithParam<tolerance_case> {};

TEST_P(EmulatedPort, HandshakeIsTakenOnlyWithTheMatchingSetting) {
    const tolerance_case& c = GetParam();
    lpt_device session(c.faults);
    emulated_port_pc pc(session.device(), c.irq);
    pc.setup();
    bool answered = c.dropping_port ? pc.handshake() : false;
    if (!c.dropping_port) {
        // Every 'B' written, as a port that passes each write on.
        pc.cycle(false, 'W');
        std::vector<uint8_t> reads;
        for (int i = 0; i < 3; ++i) {
            pc.wait();
            pc.control(0x26);
            reads.push_back(sim_device_read_port(session.device(), DATA));
            pc.control(0x04);
            sim_device_write_port(session.device(), DATA, 'B');
            pc.control(0x05);
            pc.control(0x04);
        }
        answered = reads[1] == 'R' && reads[2] == 'W';
    }
    EXPECT_EQ(answered, c.answered);
    if (!c.reported) {
        EXPECT_TRUE(session.violations().empty()) << session.violations()[0];
        return;
    }
    ASSERT_EQ(session.violations().size(), 1u);
    EXPECT_NE(session.violations()[0].find(c.reported), std::string::npos)
        << session.violations()[0];
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EmulatedPort,
    ::testing::Values(
        tolerance_case{.name = "both_settings",
                       .faults = "dropped-data-writes FF\nirq-enable-bit\n",
                       .dropping_port = true,
                       .irq = true,
                       .answered = true,
                       .reported = nullptr},
        // The handshake starts again at each 'B' that did not arrive.
        tolerance_case{.name = "dropped_writes_without_the_setting",
                       .faults = "irq-enable-bit\n",
                       .dropping_port = true,
                       .irq = true,
                       .answered = false,
                       .reported = nullptr},
        tolerance_case{.name = "irq_bit_without_the_setting",
                       .faults = "dropped-data-writes FF\n",
                       .dropping_port = true,
                       .irq = true,
                       .answered = false,
                       .reported = "control 0x14: INIT must stay high and SELECT IN, interrupts"},
        tolerance_case{.name = "irq_bit_on_a_port_that_passes_every_write",
                       .faults = "irq-enable-bit\n",
                       .dropping_port = false,
                       .irq = true,
                       .answered = true,
                       .reported = nullptr}),
    [](const auto& info) { return info.param.name; });

// What the settings do not let through: the lines driven from both ends, a
// data write outside the write step, SELECT IN; and a strobe without a data
// write still counts as none where the device wants a byte read.
struct still_violation {
    const char* name;
    void (*act)(emulated_port_pc& pc, sim_device* device);
    const char* reported;
};

void PrintTo(const still_violation& c, std::ostream* os) {
    *os << c.name;
}

class EmulatedPortViolation : public ::testing::TestWithParam<still_violation> {};

TEST_P(EmulatedPortViolation, StaysAViolation) {
    const still_violation& c = GetParam();
    lpt_device session("dropped-data-writes FF\nirq-enable-bit\n");
    emulated_port_pc pc(session.device(), true);
    pc.setup();
    c.act(pc, session.device());
    ASSERT_EQ(session.violations().size(), 1u);
    EXPECT_NE(session.violations()[0].find(c.reported), std::string::npos)
        << session.violations()[0];
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EmulatedPortViolation,
    ::testing::Values(
        still_violation{.name = "select_in_with_the_irq_bit",
                        .act = [](emulated_port_pc& pc, sim_device*) { pc.control(0x0C); },
                        .reported = "control 0x1C: INIT must stay high and SELECT IN"},
        still_violation{.name = "autofeed_while_the_pc_drives",
                        .act = [](emulated_port_pc& pc, sim_device*) { pc.control(0x06); },
                        .reported = "AUTOFEED asks the device to drive the data lines"},
        still_violation{.name = "data_write_outside_a_cycle",
                        .act = [](emulated_port_pc& pc, sim_device*) { pc.data(0x57); },
                        .reported = "outside a byte cycle's write step"},
        still_violation{.name = "handshake_answer_not_read",
                        .act =
                            [](emulated_port_pc& pc, sim_device*) {
                                pc.cycle(false, 'W');
                                pc.exchange('B');
                                pc.send('B');
                            },
                        .reported = "strobed past the handshake's 'R' without reading it"}),
    [](const auto& info) { return info.param.name; });

} // namespace
