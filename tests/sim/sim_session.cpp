/*
 * Prepares a device folder, writes the faults file before the device is opened, and puts a PC at
 * the opened device. The violation handler is given only a text and no session, so reports go to
 * one list for the whole program, which each new session clears. Setup failures are reported
 * without stopping the constructor.
 */
#include "sim_session.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

std::vector<std::string> recorded_violations;

void record_violation(const char* what) {
    recorded_violations.emplace_back(what);
}

} // namespace

sim_session::sim_session(const std::string& faults, size_t cartridge_bytes) {
    recorded_violations.clear();
    std::string error;
    if (!sim_device_init(dir_.path(), cartridge_bytes, error))
        ADD_FAILURE() << "init: " << error;
    // Without faults the example file that init wrote stays: all comments.
    if (!faults.empty())
        write_text(dir_ / "faults", faults);
    device_ = sim_device_open(dir_.path(), record_violation, error);
    if (!device_)
        ADD_FAILURE() << "open: " << error;
    pc_ = card_pc(device_);
}

sim_session::~sim_session() {
    close();
}

void sim_session::close() {
    // Clearing the pointer keeps the destructor, which closes again, from passing on a device
    // already closed.
    sim_device_close(device_);
    device_ = nullptr;
}

std::vector<std::string> sim_session::log() const {
    std::vector<std::string> lines;
    std::istringstream text(read_text(dir_ / "device.log"));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

const std::vector<std::string>& sim_session::violations() {
    return recorded_violations;
}
