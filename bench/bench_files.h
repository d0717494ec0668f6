// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ROM and patch files the benchmarks work on, made once per run in a
// scratch folder that is removed at the end.

#include <cstdint>
#include <string>
#include <vector>

using byte_vector = std::vector<uint8_t>;

// A folder under the system's temporary folder, removed with its files.
class bench_folder {
  public:
    bench_folder();
    ~bench_folder();
    bench_folder(const bench_folder&) = delete;
    bench_folder& operator=(const bench_folder&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void write_bytes(const std::string& path, const byte_vector& bytes);

// A native-order ROM image of length bytes of varied content.
byte_vector bench_rom(uint32_t length);

// An IPS file as patchers make it: records in ascending order of offset,
// none overlapping, one every `spacing` bytes of the 16 MiB an IPS offset
// reaches, starting at `first`; nine in ten are literals, one in ten a run,
// each of min_length to max_length bytes (at most spacing), until the file
// has grown to file_size bytes or the offsets run out. seed varies the
// lengths and bytes.
struct ips_layout {
    size_t file_size;
    uint32_t first;
    uint32_t spacing;
    uint32_t min_length;
    uint32_t max_length;
    uint32_t seed;
};
struct ips_records_file {
    byte_vector bytes;
    uint64_t records;
};
ips_records_file ips_in_order(const ips_layout& layout);

// The same records in a shuffled order (a fixed one, for a given seed).
ips_records_file ips_shuffled(const ips_records_file& in_order, uint32_t seed);

// count runs of 65535 bytes, one every `spacing` bytes: each one lies over
// the ones before it.
ips_records_file ips_long_runs(uint32_t count, uint32_t spacing);
