// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

// Makes the benchmarks' input in a scratch folder that lives as long as its bench_folder object.
// The ROM comes from a fixed generator and the patches from seeded ones, so runs work on
// repeatable data. Patch files pass through a list of records: ips_in_order generates one,
// ips_shuffled recovers it from a finished file and reorders it, and ips_long_runs builds
// overlapping runs. In each case ips_file adds the header and the end marker. A folder or file
// that cannot be made ends the program.
bench_folder::bench_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cd64-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("cd64_bench: mkdtemp");
        std::exit(1);
    }
    path_ = pattern;
}

// The overload taking an error_code reports failure without throwing, which matters in a
// destructor.
bench_folder::~bench_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_bytes(const std::string& path, const byte_vector& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// The multiplication wraps modulo 2^32. Bits 16 to 23 are taken because the low bits of such a
// generator repeat after short periods.
byte_vector bench_rom(uint32_t length) {
    byte_vector rom(length);
    uint32_t x = 1;
    for (uint8_t& b : rom) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    const uint8_t start[4] = {0x80, 0x37, 0x12, 0x40};
    // The min keeps the copy inside an image shorter than four bytes.
    std::copy(start, start + std::min<uint32_t>(4, length), rom.begin());
    return rom;
}

namespace {

constexpr uint32_t IPS_OFFSET_LIMIT = 1u << 24;
constexpr uint32_t RUN_EVERY = 10; // one record in ten is a run

struct ips_record {
    uint32_t offset;
    byte_vector body; // size, then data or run count and value
};

void put_record(byte_vector& file, const ips_record& r) {
    file.insert(file.end(), {uint8_t(r.offset >> 16), uint8_t(r.offset >> 8), uint8_t(r.offset)});
    file.insert(file.end(), r.body.begin(), r.body.end());
}

std::vector<ips_record> records_in_order(const ips_layout& layout) {
    std::mt19937 random(layout.seed);
    std::vector<ips_record> records;
    size_t size = 5 + 3;
    // Both ends are included: 6 to 16 gives 11 lengths. min_length must be at least 1, since a
    // literal of size 0 would read as a run.
    uint32_t lengths = layout.max_length - layout.min_length + 1;
    for (uint32_t at = layout.first; at + layout.spacing <= IPS_OFFSET_LIMIT;
         at += layout.spacing) {
        ips_record r{at, {}};
        uint32_t length = layout.min_length + random() % lengths;
        if (random() % RUN_EVERY == 0) {
            r.body = {0, 0, uint8_t(length >> 8), uint8_t(length), uint8_t(random())};
        } else {
            r.body = {uint8_t(length >> 8), uint8_t(length)};
            for (uint32_t i = 0; i < length; ++i)
                r.body.push_back(uint8_t(random()));
        }
        // Three offset bytes plus the body. Stopping before the record is added keeps the file
        // within file_size, header and end marker counted.
        if (size + 3 + r.body.size() > layout.file_size)
            break;
        size += 3 + r.body.size();
        records.push_back(std::move(r));
    }
    return records;
}

ips_records_file ips_file(const std::vector<ips_record>& records) {
    ips_records_file f{{'P', 'A', 'T', 'C', 'H'}, records.size()};
    for (const ips_record& r : records)
        put_record(f.bytes, r);
    f.bytes.insert(f.bytes.end(), {'E', 'O', 'F'});
    return f;
}

// Splits a file made by ips_file back into its records.
std::vector<ips_record> records_of(const byte_vector& file) {
    std::vector<ips_record> records;
    size_t at = 5;
    // A record at offset 0x454F46 would spell the end marker and cut the list short, so layouts
    // must avoid that offset.
    while (at + 3 <= file.size() &&
           !(file[at] == 'E' && file[at + 1] == 'O' && file[at + 2] == 'F')) {
        uint32_t offset = uint32_t(file[at]) << 16 | uint32_t(file[at + 1]) << 8 | file[at + 2];
        size_t size = size_t(file[at + 3]) << 8 | file[at + 4];
        // A literal of 6 has a body of 2 + 6 = 8 bytes; size 0 means a run, whose count and value
        // make it 2 + 3 = 5.
        size_t body = 2 + (size != 0 ? size : 3);
        records.push_back(
            {offset, byte_vector(file.begin() + long(at + 3), file.begin() + long(at + 3 + body))});
        at += 3 + body;
    }
    return records;
}

} // namespace

ips_records_file ips_in_order(const ips_layout& layout) {
    return ips_file(records_in_order(layout));
}

ips_records_file ips_shuffled(const ips_records_file& in_order, uint32_t seed) {
    std::vector<ips_record> records = records_of(in_order.bytes);
    std::shuffle(records.begin(), records.end(), std::mt19937(seed));
    return ips_file(records);
}

ips_records_file ips_long_runs(uint32_t count, uint32_t spacing) {
    std::vector<ips_record> records;
    // Offsets must fit in 24 bits: 20,000 runs spaced 800 apart end with one at 15,999,200, below
    // 16,777,216.
    for (uint32_t i = 0; i < count; ++i)
        records.push_back({i * spacing, {0, 0, 0xFF, 0xFF, uint8_t(i)}});
    return ips_file(records);
}
