// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/good_tags.h"

// Finds GoodN64 tags by looking for each row's opening anywhere in a name. The openings stop at
// the letter, so "[b" finds "[b1]" and "[b2]" alike, and a name without tags gives an empty list.
// The pointers returned refer to this static table.
const good_tag_row good_tags[8] = {
    {"[!", "verified good dump", false, ""},
    {"[a", "alternative dump", false, ""},
    {"[b", "bad dump", true, "clean the cartridge's contacts and dump it again"},
    {"[o", "overdump", true, "trim the overdump: cd64-rom convert --trim --to z64 IN OUT"},
    {"[h", "hack", true, "a changed image, not the cartridge's own bytes"},
    {"[t", "trainer", true, "a changed image with cheats, not the cartridge's own bytes"},
    {"[f", "fixed", true, "a changed image, not the cartridge's own bytes"},
    {"[p", "pirate", false, ""},
};

std::vector<const good_tag_row*> tags_of(const std::string& good_name) {
    std::vector<const good_tag_row*> found;
    for (const auto& row : good_tags)
        if (good_name.find(row.opening) != std::string::npos)
            found.push_back(&row);
    return found;
}
