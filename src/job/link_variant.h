// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which link a build talks through is fixed when it is built: each
// executable is compiled with CD64_LINK_VARIANT set to one of these.

#include <cstdint>

enum link_variant_kind {
    LINK_CARD, // the Comms Link ISA card
    LINK_LPT,  // the PC's own parallel port
};

// What the job needs of a link: the banner of the build that uses it, the
// build's name and its link in words for --version, the data port it starts
// from, its set-up and its dialogue for the job's command; and what --help
// says of the build's port beyond the usage text (null: nothing).
struct link_operations {
    link_variant_kind kind;
    const char* banner;
    const char* program_name;
    const char* link_name;
    const char* port_note;
    uint32_t default_port_base;
    void (*setup)();
    int (*dialogue)();
};

extern const link_operations card_link_operations;
extern const link_operations lpt_link_operations;

// The link a transfer's request names.
const link_operations& operations_of_link(link_variant_kind variant);

// The link of a build. A variant whose operations are not linked into the
// program fails the build, never the run.
template <link_variant_kind variant> constexpr const link_operations& operations_of_link() {
    static_assert(variant == LINK_CARD || variant == LINK_LPT, "no such link variant");
    if constexpr (variant == LINK_CARD)
        return card_link_operations;
    else
        return lpt_link_operations;
}
