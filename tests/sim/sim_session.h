#pragma once
// One session with a fresh simulated device in a scratch folder: the faults
// file as given, the device opened with a handler that records violations,
// and a PC at its ports.

#include "card_pc.h"
#include "test_support.h"

#include <string>
#include <vector>

class sim_session {
  public:
    // A 4 KiB sample cartridge keeps dumps quick.
    explicit sim_session(const std::string& faults = "", size_t cartridge_bytes = 4096);
    ~sim_session();
    sim_session(const sim_session&) = delete;
    sim_session& operator=(const sim_session&) = delete;

    // Ends the session, so that what the device keeps is on disk.
    void close();
    std::string path(const std::string& name) const { return dir_ / name; }
    std::vector<std::string> log() const;
    // Violations reported by every device since this session began.
    static const std::vector<std::string>& violations();

    card_pc& pc() { return pc_; }
    sim_device* device() const { return device_; }

  private:
    scratch_dir dir_;
    sim_device* device_ = nullptr;
    card_pc pc_{nullptr};
};
