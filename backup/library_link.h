// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD64 reached through the transfer core, one cd64_transfer call per
// dump, read or write, over the Comms Link card or the parallel port: the
// one file that knows the transfer is a library call.

#include "backup/backup_link.h"

#include <memory>
#include <optional>

enum class backup_link_kind { card, lpt };

struct library_link_settings {
    backup_link_kind link = backup_link_kind::card;
    std::optional<unsigned> port; // the card's address, 0x300 to 0x330
    // Whether the transfer's "NN%" progress goes on to standard output as
    // it comes (a terminal), or only its failure is told.
    bool show_progress = false;
    // Where the transfer's notice of a device that does not answer goes on
    // to as it comes (standard output, or standard error beside --json).
    int notice_fd = 1;
};

// The name of the transfer tool of a link, "cd64" or "cd64-lpt", whose
// words a failure quotes; and the link's name, "card" or "lpt".
const char* link_program_name(backup_link_kind link);
const char* link_kind_name(backup_link_kind link);

// A link that makes every transfer a cd64_transfer call, through the ports
// as CD64_IO names them.
std::unique_ptr<backup_link> make_library_link(const library_link_settings& settings);
