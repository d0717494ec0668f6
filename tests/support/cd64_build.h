// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The executables of this build, one per link, so that a test of behaviour
// both share runs against each.

#include <ostream>
#include <string>
#include <vector>

enum class link_kind { card, parallel_port };

struct cd64_build {
    const char* name; // for test names: "card", "lpt"
    link_kind link;
    std::string executable;
    std::string banner;
};
void PrintTo(const cd64_build& build, std::ostream* os);

const cd64_build& card_build();
const cd64_build& lpt_build();
// Every link's build, the card's first.
const std::vector<cd64_build>& all_builds();
