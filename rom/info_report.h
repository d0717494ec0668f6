// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What info prints of one image: aligned "label: value" lines, or one JSON
// object on a line of its own for scripts. Both come from one table of
// fields, each row giving the label, the JSON key and the value in both.

#include "rom/rom_facts.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct info_value {
    std::vector<std::string> lines; // the text, a line each; the first follows the label
    std::string json;               // the JSON value
};

struct info_field_row {
    const char* label;    // the text's key
    const char* json_key; // the JSON object's key, unique in the table
    // The value of the field for an image; none when it does not apply.
    std::optional<info_value> (*value)(const rom_facts& facts, bool catalogue_read);
};

// In the order info prints them; cd64-rom(1) lists the JSON keys.
extern const info_field_row info_fields[21];

void print_info_text(const rom_facts& facts, bool catalogue_read, std::ostream& out);
void print_info_json(const rom_facts& facts, bool catalogue_read, std::ostream& out);
