// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_session.h"

#include <gtest/gtest.h>
#include <sstream>

// The handler gets the session back as an untyped pointer, the this given to sim_device_open. An
// unexpected_access is kept in violations_ and any other kind in device_faults_.
void device_session::record(void* session, sim_failure kind, const char* what) {
    auto* self = static_cast<device_session*>(session);
    (kind == sim_failure::unexpected_access ? self->violations_ : self->device_faults_)
        .emplace_back(what);
}

device_session::device_session(const std::string& faults, size_t cartridge_bytes, sim_link link) {
    std::string error;
    if (!sim_device_init(dir_.path(), cartridge_bytes, error))
        ADD_FAILURE() << "init: " << error;
    // Without faults the example file that init wrote stays: all comments.
    if (!faults.empty())
        write_text(dir_ / "faults", faults);
    // The folder and its faults file are complete before the device is opened on them.
    device_ = sim_device_open(dir_.path(), link, record, this, error);
    if (!device_)
        ADD_FAILURE() << "open: " << error;
    pc_ = card_pc(device_);
}

device_session::~device_session() {
    close();
}

// Tests call this before reading the log and the destructor calls it again; clearing device_ keeps
// that second call from passing on a device already closed.
void device_session::close() {
    sim_device_close(device_);
    device_ = nullptr;
}

std::vector<std::string> device_session::log() const {
    std::vector<std::string> lines;
    std::istringstream text(read_text(dir_ / "device.log"));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}
