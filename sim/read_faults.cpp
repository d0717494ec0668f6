// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/read_faults.h"

#include "sim/device_store.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

namespace {

// A small generator of its own, so that the wrong bytes of read N are the
// same on every machine and every run: a test can be repeated.
uint64_t splitmix64(uint64_t& state) {
    // Advances the caller's state, so successive calls give successive numbers of one sequence.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 64-bit FNV-1a, spelled out because std::hash may differ between libraries and the seed must not.
uint64_t name_hash(const std::string& text) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

// "NAME COUNT" lines; a file that is missing or unreadable counts nothing.
uint64_t read_count(const device_store& store, const std::string& name) {
    std::vector<uint8_t> text;
    std::string why;
    if (!store.holds(device_file::fault_counts) ||
        !store.load(device_file::fault_counts, text, why))
        return 0;
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::string key;
    uint64_t count = 0;
    while (lines >> key >> count)
        if (key == name)
            return count;
    return 0;
}

// Rewrites the whole file: other names' lines are kept, this name's old line is dropped and the
// new one goes last. The space after the name keeps it from matching a longer name that starts the
// same way.
bool write_count(const device_store& store, const std::string& name, uint64_t count,
                 std::string& why) {
    std::vector<uint8_t> text;
    std::string kept, line;
    if (store.holds(device_file::fault_counts) &&
        store.load(device_file::fault_counts, text, why)) {
        std::istringstream lines(std::string(text.begin(), text.end()));
        while (std::getline(lines, line))
            if (line.rfind(name + " ", 0) != 0 && !line.empty())
                kept += line + "\n";
    }
    kept += name + " " + std::to_string(count) + "\n";
    return store.store(device_file::fault_counts, std::vector<uint8_t>(kept.begin(), kept.end()),
                       why);
}

std::string hex_offset(size_t offset) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%06zX", offset);
    return text;
}

void read_wrong(device_context& context, const char* directive, const wrong_reads& wrong,
                const std::string& file, std::vector<uint8_t>& data) {
    if (data.empty())
        return;
    uint64_t done = read_count(context.store, directive);
    // With reads at 2, the stored counts 0 and 1 give wrong reads and the third read is right.
    // Without a limit every read is wrong.
    if (wrong.reads && done >= *wrong.reads) {
        context.log.write(std::string(directive) + ": " + file + " reads right (the first " +
                          std::to_string(*wrong.reads) + " reads were wrong)");
        return;
    }
    std::string why;
    // The count is stored before any byte changes, so if that fails the data is left as loaded and
    // the device breaks down.
    if (!write_count(context.store, directive, done + 1, why)) {
        context.break_down(std::string("could not count the reads of ") + directive + ": " + why);
        return;
    }
    // Seeded by file and read number: read 2 differs from read 1, yet each comes out the same in a
    // repeated run.
    uint64_t state = name_hash(file) ^ (done + 1) * 0xD1B54A32D192ED03ull;
    // Capped at the size, since the loop below draws until it has count different offsets and
    // could never find more than there are bytes.
    size_t count = std::min<size_t>(wrong.count, data.size());
    std::set<size_t> offsets;
    if (count == data.size())
        for (size_t at = 0; at < data.size(); ++at)
            offsets.insert(at);
    while (offsets.size() < count)
        offsets.insert(static_cast<size_t>(splitmix64(state) % data.size()));
    // Flipping one bit always changes the byte, and the set holds each offset once, so no flip is
    // undone. Its sorted order also fixes which draw goes to which byte.
    for (size_t at : offsets)
        data[at] ^= static_cast<uint8_t>(1u << (splitmix64(state) % 8));
    std::string line = std::string(directive) + ": " + file + " read " + std::to_string(count) +
                       (count == 1 ? " byte" : " bytes") + " wrong (read " +
                       std::to_string(done + 1) + "), at";
    constexpr size_t named = 8;
    size_t listed = 0;
    for (size_t at : offsets) {
        // Nine wrong bytes are logged as eight offsets and "...".
        if (listed++ == named) {
            line += " ...";
            break;
        }
        line.append(" ").append(hex_offset(at)); // not " " + ...: GCC 12's false -Wrestrict at -O3
    }
    context.log.write(line);
}

} // namespace

void apply_read_faults(device_context& context, const std::string& file,
                       std::vector<uint8_t>& data) {
    const fault_script& faults = context.faults;
    // The cartridge takes only flaky-dump; any other file is treated as a save.
    if (file == device_file::cartridge) {
        if (faults.flaky_dump)
            read_wrong(context, "flaky-dump", *faults.flaky_dump, file, data);
        return;
    }
    // Blanking comes before unstable-save, so with both in force the flipped bits show in the
    // blank value: FF with bit 0 flipped reads FE.
    if (faults.blank_save) {
        std::fill(data.begin(), data.end(), *faults.blank_save);
        context.log.write("blank-save: " + file + " reads as " + std::to_string(data.size()) +
                          " bytes of " + device_context::hex_byte(*faults.blank_save));
    }
    if (faults.unstable_save)
        read_wrong(context, "unstable-save", *faults.unstable_save, file, data);
}
