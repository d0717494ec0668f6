// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether an image is a whole, true dump of its cartridge, as verify judges
// it: a recognised byte order, the boot code's check matching the header,
// no overdump, and, with a catalogue, an MD5 it knows under a good name.

#include "rom/rom_facts.h"

#include <string>

struct rom_verdict {
    bool whole;
    std::string line; // what verify prints for the file, without its name
};

rom_verdict judge_image(const rom_facts& facts, bool catalogue_read);
