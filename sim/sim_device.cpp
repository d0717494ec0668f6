// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/sim_device.h"

#include "sim/card/card_port_front.h"
#include "sim/card/card_protocol.h"
#include "sim/device_context.h"
#include "sim/device_log.h"
#include "sim/device_store.h"
#include "sim/fault_script.h"
#include "sim/lpt/lpt_port_front.h"
#include "sim/lpt/lpt_protocol.h"
#include "sim/wire_transcript.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <sys/stat.h>
#include <variant>

// One session with the device: its folder, what the faults file scripts
// for it, and the front end of the link in front of it.
struct sim_device {
    sim_device(device_store folder, fault_script script)
        : store(std::move(folder)), faults(std::move(script)), context{faults, store, log, {}} {}

    device_store store;
    fault_script faults;
    device_log log;
    wire_transcript transcript;
    device_context context;
    std::variant<std::monostate, card_protocol, lpt_protocol> protocol;
    std::unique_ptr<port_front> front;
};

namespace {

// A folder that holds a device: missing, it is told to be made; one that
// cannot be looked at says why; a folder of the user's that holds none of
// the device's files is refused, as init refuses it, rather than have
// device.log written into it.
bool open_device_folder(const std::string& dir, device_store& store, std::string& error) {
    struct stat info;
    bool missing = ::stat(dir.c_str(), &info) != 0;
    if (missing && errno != ENOENT && errno != ENOTDIR) {
        error = "cannot open " + dir + ": " + std::strerror(errno);
        return false;
    }
    if (missing || !S_ISDIR(info.st_mode)) {
        error = dir + " is not a device folder (make one with cd64-sim init " + dir + ")";
        return false;
    }
    if (!store.open(dir, error))
        return false;
    if (!store.holds_a_device()) {
        error = device_store::no_device_in(dir);
        return false;
    }
    return true;
}

// A folder's faults file is optional; one that is there must be a file the
// device can read and make sense of, or the session would silently run
// without the faults a test asked for.
bool read_faults(const device_store& store, fault_script& script, std::string& error) {
    script = fault_script{};
    std::string path = store.path(device_file::faults);
    if (!store.has_entry(device_file::faults))
        return true;
    if (!store.holds(device_file::faults)) {
        error = path + " is not a file";
        return false;
    }
    std::vector<uint8_t> text;
    if (!store.load(device_file::faults, text, error))
        return false;
    std::string problem;
    if (parse_fault_script(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), script,
            problem))
        return true;
    error = path + " " + problem;
    return false;
}

std::unique_ptr<sim_device> open_device(const std::string& dir, sim_link link,
                                        sim_failure_handler on_failure, void* handler_context,
                                        std::string& error) {
    device_store store;
    fault_script script;
    if (!open_device_folder(dir, store, error) || !read_faults(store, script, error))
        return nullptr;
    auto device = std::make_unique<sim_device>(std::move(store), std::move(script));
    if (!device->log.open(device->store, error))
        return nullptr;
    if (device->faults.transcript && !device->transcript.open(device->store, error))
        return nullptr;
    wire_transcript* transcript = device->faults.transcript ? &device->transcript : nullptr;
    if (link == sim_link::card) {
        auto& protocol = device->protocol.emplace<card_protocol>(device->context);
        device->front = std::make_unique<card_port_front>(device->context, protocol, transcript,
                                                          on_failure, handler_context);
    } else {
        auto& protocol = device->protocol.emplace<lpt_protocol>(device->context);
        device->front = std::make_unique<lpt_port_front>(device->context, protocol, transcript,
                                                         on_failure, handler_context);
    }
    return device;
}

void broke_down(sim_device* device, const std::exception& failure) {
    try {
        device->front->fail(sim_failure::device_fault,
                            std::string("the device broke down: ") + failure.what());
    } catch (const std::exception&) {
    }
}

} // namespace

sim_link sim_link_of_port(uint16_t port) {
    switch (port) {
    case sim_lpt_data_port:
    case sim_lpt_status_port:
    case sim_lpt_control_port:
    case sim_lpt_ecr_port:
        return sim_link::parallel_port;
    default:
        return sim_link::card;
    }
}

bool sim_device_folder_usable(const std::string& dir, std::string& error) {
    device_store store;
    fault_script script;
    return open_device_folder(dir, store, error) && read_faults(store, script, error);
}

sim_device* sim_device_open(const std::string& dir, sim_link link, sim_failure_handler on_failure,
                            void* handler_context, std::string& error) {
    try {
        return open_device(dir, link, on_failure, handler_context, error).release();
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

// The device keeps no clock: time passing changes nothing it shows.
void sim_device_wait(sim_device*, unsigned) {}

void sim_device_fail(sim_device* device, const std::string& what) {
    try {
        device->front->fail(sim_failure::unexpected_access, what);
    } catch (const std::exception&) {
    }
}

void sim_device_note(sim_device* device, const std::string& line) {
    if (device)
        device->log.write(line);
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
