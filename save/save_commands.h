#pragma once
// What each of cd64-save's commands does, with its output and messages.

#include "save/save_command_line.h"

#include <ostream>

// Runs a parsed request. Returns the exit status.
int run_save_request(const save_request& request, std::ostream& out, std::ostream& err);
