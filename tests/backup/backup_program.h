// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running cd64-backup in the tests: a device folder, a home of its own, and
// the files a library folder holds.

#include "test_support.h"

#include <string>
#include <vector>

const std::string& cd64_backup_path();

// A simulated CD64 in dir/device with rom as its cartridge.
std::string make_device(const scratch_dir& dir, const bytes& rom);

// env with HOME at dir/home, XDG_CONFIG_HOME at dir/config and
// CD64_ROM_CATALOG at a file that is not there, unless env names them.
environment backup_environment(const scratch_dir& dir, environment env);

// cd64-backup with args, HOME at dir/home and XDG_CONFIG_HOME at
// dir/config unless env names them, and env.
program_result run_backup(const scratch_dir& dir, const std::vector<std::string>& args,
                          environment env = {});

// The names in folder, sorted; the folders among them for game_folders_in.
std::vector<std::string> files_in(const std::string& folder);
std::vector<std::string> game_folders_in(const std::string& library);

// Versions are named by the second they were read in.
void wait_for_next_second();
