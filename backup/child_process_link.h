// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD64 reached by running the transfer tool, cd64 for the Comms Link
// card or cd64-lpt for the parallel port, once per transfer: the one file
// that knows the tool is a separate program.

#include "backup/backup_link.h"

#include <memory>
#include <optional>
#include <string>

enum class backup_link_kind { card, lpt };

struct child_process_settings {
    backup_link_kind link = backup_link_kind::card;
    std::optional<unsigned> port; // the card's address, 0x300 to 0x330
    // Whether the tool's "NN%" progress goes on to standard output as it
    // comes (a terminal), or only its failure is told.
    bool show_progress = false;
    // Where the tool's notice of a device that does not answer goes on to
    // as it comes (standard output, or standard error beside --json).
    int notice_fd = 1;
};

// The program's name for a link: "cd64" or "cd64-lpt".
const char* link_program_name(backup_link_kind link);
const char* link_kind_name(backup_link_kind link);

// Where the program is: beside this executable, in the build's src/ beside
// its backup/, else on PATH. Empty with why set when it is nowhere.
std::string find_link_program(backup_link_kind link, std::string& why);

// A link that runs program (a path) for every transfer.
std::unique_ptr<backup_link> make_child_process_link(const std::string& program,
                                                     const child_process_settings& settings);
