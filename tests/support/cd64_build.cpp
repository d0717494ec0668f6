// SPDX-License-Identifier: GPL-3.0-or-later
#include "cd64_build.h"

#include "test_support.h"

// Built on the first call, so it is ready even for callers that run during static initialisation;
// the reference stays good until the program exits.
const cd64_build& card_build() {
    static const cd64_build build = {
        .name = "card",
        .link = link_kind::card,
        .executable = cd64_path(),
        .banner = "\nTavrel by Quillbert - VELDRAKE - Comms Link version\n",
    };
    return build;
}

const cd64_build& lpt_build() {
    static const cd64_build build = {
        .name = "lpt",
        .link = link_kind::parallel_port,
        .executable = CD64_LPT_BINARY,
        .banner = "\nTavrel by Quillbert - VELDRAKE - Parallel port version\n",
    };
    return build;
}

const std::vector<cd64_build>& all_builds() {
    // Holds copies of both builds. Tests that run over this list take a new link's build from
    // here.
    static const std::vector<cd64_build> builds = {card_build(), lpt_build()};
    return builds;
}

void PrintTo(const cd64_build& build, std::ostream* os) {
    *os << build.name;
}
