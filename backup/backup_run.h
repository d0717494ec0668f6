// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// cd64-backup's four subcommands on a library and a link: what each does,
// says and stores. The program's entry point only reads the command line
// and the defaults and hands over here.

#include "backup/backup_command_line.h"
#include "backup/backup_link.h"
#include "rom/rom_catalogue.h"
#include "rom/rom_dat.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

struct backup_context {
    backup_link* link = nullptr;              // null for list and check
    std::string library;                      // the folder
    const rom_catalogue* catalogue = nullptr; // null: none was read
    const rom_dat* dat = nullptr;             // null: no DAT was named
    std::ostream* out = nullptr;              // the summary (and --json's object)
    std::ostream* progress = nullptr;         // the step lines
    std::string tool;                         // "cd64-backup 1.0.0"
    std::function<int64_t()> clock;           // seconds since the epoch, UTC
};

// Says on out why the run stops, as each of its refusals is said, and gives
// the run's status.
inline int refused(std::ostream& out, const std::string& why) {
    out << "cd64-backup: " << why << "\n";
    return 1;
}

int run_save(const backup_request& request, backup_context& context);
int run_restore(const backup_request& request, backup_context& context);
int run_list(const backup_request& request, backup_context& context);
int run_check(const backup_request& request, backup_context& context);
