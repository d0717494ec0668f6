// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One session with a fresh simulated device in a scratch folder, in this
// process: the faults file as given, the device opened behind the front end
// of a link with a handler that records its failures, and a PC at the card's
// ports for the tests that play the card's side.

#include "card_pc.h"
#include "test_support.h"

#include <string>
#include <vector>

class device_session {
  public:
    // A 4 KiB sample cartridge keeps dumps quick.
    explicit device_session(const std::string& faults = "", size_t cartridge_bytes = 4096,
                            sim_link link = sim_link::card);
    ~device_session();
    device_session(const device_session&) = delete;
    device_session& operator=(const device_session&) = delete;

    // Ends the session, so that what the device keeps is on disk.
    void close();
    std::string path(const std::string& name) const { return dir_ / name; }
    std::vector<std::string> log() const;
    // What the device reported as unexpected accesses, and as its own failures.
    const std::vector<std::string>& violations() const { return violations_; }
    const std::vector<std::string>& device_faults() const { return device_faults_; }

    card_pc& pc() { return pc_; }
    sim_device* device() const { return device_; }

  private:
    static void record(void* session, sim_failure kind, const char* what);

    scratch_dir dir_;
    std::vector<std::string> violations_;
    std::vector<std::string> device_faults_;
    sim_device* device_ = nullptr;
    card_pc pc_{nullptr};
};
