// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tags GoodN64 puts in a dump's name: "[!]" a verified good dump, "[b1]"
// the first bad dump known, and so on. Some say the bytes are not the
// cartridge's as it left the factory.

#include <string>
#include <vector>

struct good_tag_row {
    const char* opening;    // what the tag starts with: "[!" or "[b"
    const char* meaning;    // "verified good dump"
    bool not_the_cartridge; // verify refuses a dump known by such a name
    const char* advice;     // for verify, when not_the_cartridge
};

extern const good_tag_row good_tags[8];

// The rows whose tags the name carries, in the table's order.
std::vector<const good_tag_row*> tags_of(const std::string& good_name);
