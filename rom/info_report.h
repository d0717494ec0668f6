#pragma once
// What info prints of one image: aligned "key: value" lines, or one JSON
// object on a line of its own for scripts. Both come from one list of fields.

#include "rom/rom_facts.h"

#include <ostream>

void print_info_text(const rom_facts& facts, bool catalogue_read, std::ostream& out);
void print_info_json(const rom_facts& facts, bool catalogue_read, std::ostream& out);
