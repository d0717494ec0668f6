// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated CD64 against a PC that reads and writes its ports at random,
// on either link's front end, with one of a few fault scripts in force.
//
// An input: byte 0 bit 0 picks the parallel port's front end (else the
// card's), bits 1-3 the faults file; then two bytes per access: the first's
// bits 0-1 say read, write or wait, bits 2-4 which port (the link's own
// registers, then another link's), the second is the value written or the
// milliseconds waited.
//
// Properties: no crash, whatever comes after a violation; a breach is
// reported once, with a reason, and leaves the device dead; closing the
// device leaves every file of its folder in place and no half-written file.

#include <algorithm>
#include <string>

#include "fuzz_scratch.h"
#include "pristine_device.h"
#include "sim/sim_device.h"

namespace {

constexpr const char* TARGET = "device ports";

const char* const fault_scripts[] = {
    "",
    "transcript\n",
    "busy 3\nstatus-noise\n",
    "refuse\n",
    "slow-reject length 1\nslow-reject byte 0 2\nslow-reject checksum-low 1\n",
    "stop-after 6\n",
    "no-echo\nhandshake-answers 00 52\n",
    "download-checksum-add 1\nrom-checksum-add 3\nrom-status1 00\n",
};

const uint16_t card_ports[] = {0x310, 0x312, 0x311, 0x313, 0x300, 0x312, 0x310, 0x378};
const uint16_t lpt_ports[] = {0x378, 0x379, 0x37A, 0x77A, 0x37B, 0x37A, 0x378, 0x310};

struct failure_seen {
    int reports = 0;
    std::string what;
};

void note_failure(void* context, sim_failure, const char* what) {
    auto* seen = static_cast<failure_seen*>(context);
    ++seen->reports;
    seen->what = what ? what : "";
}

pristine_device* device = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    device = new pristine_device(scratch_path("device"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    bool parallel = data[0] & 1;
    device->restore();
    const std::string& dir = device->dir();
    std::string faults = fault_scripts[(data[0] >> 1) & 7];
    write_bytes(dir + "/faults", byte_string(faults.begin(), faults.end()));
    std::vector<std::string> before = folder_names(dir);
    std::string error;

    failure_seen seen;
    sim_device* sim = sim_device_open(dir, parallel ? sim_link::parallel_port : sim_link::card,
                                      note_failure, &seen, error);
    if (!sim)
        property_broken(TARGET, "the device would not open: " + error);
    const uint16_t* ports = parallel ? lpt_ports : card_ports;
    for (size_t at = 1; at + 1 < size; at += 2) {
        uint16_t port = ports[(data[at] >> 2) & 7];
        switch (data[at] & 3) {
        case 0:
            sim_device_read_port(sim, port);
            break;
        case 1:
        case 3:
            sim_device_write_port(sim, port, data[at + 1]);
            break;
        case 2:
            sim_device_wait(sim, data[at + 1]);
            break;
        }
        if (seen.reports > 1)
            property_broken(TARGET, "a breach was reported more than once: " + seen.what);
        if (seen.reports == 1 && seen.what.empty())
            property_broken(TARGET, "a breach was reported without a reason");
    }
    sim_device_close(sim);
    if (seen.reports > 1)
        property_broken(TARGET, "closing reported the breach once more: " + seen.what);

    std::vector<std::string> after = folder_names(dir);
    for (const std::string& name : before)
        if (std::find(after.begin(), after.end(), name) == after.end())
            property_broken(TARGET, "the session removed " + name + " from the device's folder");
    for (const std::string& name : after)
        if (name.find(".partial") != std::string::npos)
            property_broken(TARGET, "the session left a half-written " + name);
    return 0;
}
