// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/card_dialogue.h"
#include "dialogue/lpt_dialogue.h"
#include "job/job_state.h"
#include "job/link_variant.h"
#include "link/card_link.h"
#include "link/lpt_link.h"

// Gathers each link's texts, starting port, set-up and dialogue into one constant, so that code
// given a link_operations can serve either link without asking which it has. The two constants
// differ in values only, never in shape. operations_of_link picks one by a kind known only at run
// time.
const link_operations card_link_operations = {
    .kind = LINK_CARD,
    .banner = "\nTavrel by Quillbert - VELDRAKE - Comms Link version\n",
    .program_name = "cd64",
    .link_name = "Comms Link card",
    .port_note = nullptr,
    .default_port_base = DEFAULT_PORT_BASE,
    .setup = card_setup,
    .dialogue = card_dialogue,
};

const link_operations lpt_link_operations = {
    .kind = LINK_LPT,
    .banner = "\nTavrel by Quillbert - VELDRAKE - Parallel port version\n",
    .program_name = "cd64-lpt",
    .link_name = "parallel port",
    .port_note = "cd64-lpt always uses the parallel port at 0x378: the -p# switches are refused.",
    .default_port_base = LPT_DATA_PORT,
    .setup = lpt_setup,
    .dialogue = lpt_dialogue,
};

const link_operations& operations_of_link(link_variant_kind variant) {
    switch (variant) {
    case LINK_CARD:
        return card_link_operations;
    case LINK_LPT:
        return lpt_link_operations;
    }
    // Reached only by a value outside the enum, which gets the card. The switch has no default
    // label, so a compiler can warn when a new kind is not handled.
    return card_link_operations;
}
