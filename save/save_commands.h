// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What each of cd64-save's commands does, with its output and messages.

#include "n64/controller_pak.h"
#include "save/save_command_line.h"

#include <ostream>

// Runs a parsed request. Returns the exit status.
int run_save_request(const save_request& request, std::ostream& out, std::ostream& err);

// What pak list says of a pak, each line after indent: the ID block's
// copies, the index tables, each note, the free pages, each flaw.
void print_pak_text(pak_bytes pak, const std::string& indent, std::ostream& out);
