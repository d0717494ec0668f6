#pragma once
// The executables of this build, one per link, so that a test of behaviour
// both share runs against each.

#include <string>
#include <vector>

struct cd64_build {
    const char* name; // for test names: "card", "lpt"
    std::string executable;
    std::string banner;
};

const cd64_build& card_build();
// Every link's build, the card's first.
const std::vector<cd64_build>& all_builds();
