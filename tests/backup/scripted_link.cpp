// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_link.h"

#include <gtest/gtest.h>

// Plays a device from queues filled beforehand: a dump or read writes the front answer to the
// given path and drops it, so answers come out in the order queued. Reads are found by kind name
// and pak together, and a kept write goes to the front of its place's queue, where the next read
// takes it once.
std::pair<std::string, int> scripted_link::key(const save_place& place) {
    return {n64_save_kind_info(place.kind).name, place.pak};
}

void scripted_link::script_reads(const save_place& place, std::vector<bytes> answers) {
    auto& queue = reads[key(place)];
    for (auto& a : answers)
        queue.push_back(std::move(a));
}

bool scripted_link::dump_cartridge(const std::string& path, std::string& why) {
    ++dump_calls;
    if (dumps.empty()) {
        // ADD_FAILURE records the failure without leaving the function, so the caller still gets
        // false and a reason.
        ADD_FAILURE() << "a dump nobody scripted";
        why = "no dump scripted";
        return false;
    }
    write_file(path, dumps.front());
    dumps.pop_front();
    return true;
}

bool scripted_link::read_save(const save_place& place, const std::string& path, std::string& why) {
    ++read_calls;
    auto& queue = reads[key(place)];
    if (queue.empty()) {
        ADD_FAILURE() << "a read of " << key(place).first << " " << key(place).second
                      << " nobody scripted";
        why = "no read scripted";
        return false;
    }
    write_file(path, queue.front());
    queue.pop_front();
    return true;
}

bool scripted_link::write_save(const save_place& place, const std::string& path, std::string&) {
    bytes data = read_file(path);
    writes.push_back({key(place).first, data});
    if (keeps_writes)
        reads[key(place)].push_front(data);
    return true;
}
