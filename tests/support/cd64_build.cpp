#include "cd64_build.h"

#include "test_support.h"

const cd64_build& card_build() {
    static const cd64_build build = {
        .name = "card",
        .executable = cd64_path(),
        .banner = "\nTavrel by Quillbert - VELDRAKE - Comms Link version\n",
    };
    return build;
}

const std::vector<cd64_build>& all_builds() {
    static const std::vector<cd64_build> builds = {card_build()};
    return builds;
}
