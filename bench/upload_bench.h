// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The files the upload benchmarks hand to the tool.
struct upload_files {
    std::string scratch; // where the tool's output goes
    std::string rom;
    uint32_t rom_length;
    std::vector<std::string> patches;          // four, records in order
    std::vector<std::string> shuffled_patches; // the same records shuffled
    std::string long_runs;                     // overlapping runs of 65535 bytes
    std::string small_rom;                     // for the port server, which answers slowly
    uint32_t small_rom_length;
};

// For each build: upload/<build>/port_loop, .../no_patch, .../four_patches;
// then memory/four_patches_shuffled and memory/long_runs; then, for the card
// build, driver/sim (the simulated CD64 in-process, the ROM) and
// driver/socket (a port server in another process, the small ROM).
void register_upload_benchmarks(const upload_files& files);

std::string upload_benchmark_name(const char* build, const char* what);
