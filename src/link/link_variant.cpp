/*
 * Turns a link variant into a pointer to a constant table of routines; only the card has one here,
 * and LINK_LPT gives null.
 */
#include "link/link_variant.h"

#include "dialogue/card_dialogue.h"
#include "link/card_link.h"

namespace {

const link_operations card_operations = {
    .banner = "\nTavrel by Quillbert - VELDRAKE - Comms Link version\n",
    .setup = card_setup,
    .dialogue = card_dialogue,
};

} // namespace

const link_operations* link_operations_for(link_variant_kind variant) {
    switch (variant) {
    case LINK_CARD:
        return &card_operations;
    case LINK_LPT:
        return nullptr;
    }
    return nullptr;
}
