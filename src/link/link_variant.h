#pragma once
// Which link a build talks through is fixed when it is built: each
// executable is compiled with CD64_LINK_VARIANT set to one of these.

enum link_variant_kind {
    LINK_CARD, // the Comms Link ISA card
    LINK_LPT,  // the PC's own parallel port
};

// What the job needs of a link: its set-up, its dialogue for the job's
// command, and the banner of the build that uses it.
struct link_operations {
    const char* banner;
    void (*setup)();
    int (*dialogue)();
};

// The operations of a variant; null for a variant this program does not have.
const link_operations* link_operations_for(link_variant_kind variant);
