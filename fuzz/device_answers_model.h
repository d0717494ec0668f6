// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a device's answers must have been for a run to succeed, written from
// the device's side of each link's conversation and apart from the PC-side
// code: the port accesses of a run are read back into the card's exchanges
// or the parallel port's byte cycles, then walked as the CD64 would hold the
// conversation for the job's command.

#include <cstdint>
#include <string>
#include <vector>

#include "answering_driver.h"

struct dialogue_job {
    bool parallel_port;
    uint8_t command_code;
    bool slow;
    bool transfer_only;
    int mempak_byte;             // the header's mempak byte; -1 when it has none
    std::vector<uint8_t> upload; // what an upload sends: the data, or the ROM as patched
};

struct dialogue_verdict {
    bool complete = false;      // the device's answers make a whole, successful dialogue
    std::string why_not;        // where they stopped being one
    std::vector<uint8_t> saved; // a download's data, when complete
};

dialogue_verdict judge_dialogue(const dialogue_job& job, const std::vector<port_access>& accesses,
                                uint16_t card_base);
