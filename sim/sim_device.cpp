#include "sim/sim_device.h"

#include "sim/card_context.h"
#include "sim/card_port_front.h"
#include "sim/card_protocol.h"
#include "sim/device_log.h"
#include "sim/device_store.h"
#include "sim/fault_script.h"
#include "sim/wire_transcript.h"

#include <exception>
#include <memory>
#include <sys/stat.h>

// One session with the device: its folder, what the faults file scripts
// for it, and the card in front of it.
struct sim_device {
    sim_device(const std::string& dir, fault_script script)
        : store(dir), faults(std::move(script)) {}

    device_store store;
    fault_script faults;
    device_log log;
    wire_transcript transcript;
    std::unique_ptr<card_context> context;
    std::unique_ptr<card_protocol> protocol;
    std::unique_ptr<card_port_front> front;
};

namespace {

bool read_faults(const device_store& store, fault_script& script, std::string& error) {
    if (!store.holds(device_file::faults)) {
        script = fault_script{};
        return true;
    }
    std::vector<uint8_t> text;
    if (!store.load(device_file::faults, text, error))
        return false;
    std::string problem;
    if (parse_fault_script(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), script,
            problem))
        return true;
    error = store.path(device_file::faults) + " " + problem;
    return false;
}

std::unique_ptr<sim_device> open_device(const std::string& dir, sim_violation_handler on_violation,
                                        std::string& error) {
    struct stat info;
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = dir + " is not a device folder (make one with cd64-sim init " + dir + ")";
        return nullptr;
    }
    fault_script script;
    if (!read_faults(device_store(dir), script, error))
        return nullptr;
    auto device = std::make_unique<sim_device>(dir, std::move(script));
    if (!device->log.open(device->store.path(device_file::log), error))
        return nullptr;
    if (device->faults.transcript &&
        !device->transcript.open(device->store.path(device_file::transcript), error))
        return nullptr;
    device->context = std::make_unique<card_context>(
        card_context{device->faults, device->store, device->log, {}});
    device->protocol = std::make_unique<card_protocol>(*device->context);
    device->front = std::make_unique<card_port_front>(
        *device->context, *device->protocol,
        device->faults.transcript ? &device->transcript : nullptr, on_violation);
    return device;
}

void broke_down(sim_device* device, const std::exception& failure) {
    try {
        device->front->fail(std::string("the device broke down: ") + failure.what());
    } catch (const std::exception&) {
    }
}

} // namespace

sim_device* sim_device_open(const std::string& dir, sim_violation_handler on_violation,
                            std::string& error) {
    try {
        return open_device(dir, on_violation, error).release();
    } catch (const std::exception& failure) {
        error = "cannot open the device in " + dir + ": " + failure.what();
        return nullptr;
    }
}

uint8_t sim_device_read_port(sim_device* device, uint16_t port) {
    try {
        return device->front->read(port);
    } catch (const std::exception& failure) {
        broke_down(device, failure);
        return 0x00;
    }
}

void sim_device_write_port(sim_device* device, uint16_t port, uint8_t value) {
    try {
        device->front->write(port, value);
    } catch (const std::exception& failure) {
        broke_down(device, failure);
    }
}

// The card keeps no clock: time passing changes nothing it shows.
void sim_device_wait(sim_device*, unsigned) {}

void sim_device_fail(sim_device* device, const std::string& what) {
    try {
        device->front->fail(what);
    } catch (const std::exception&) {
    }
}

void sim_device_close(sim_device* device) {
    if (!device)
        return;
    try {
        device->front->close();
    } catch (const std::exception&) {
    }
    delete device;
}
