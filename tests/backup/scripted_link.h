// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A backup_link whose every answer the test scripts: the dumps, and the
// reads of each save place, in order. A call nobody scripted fails the test.

#include "backup/backup_link.h"
#include "test_support.h"

#include <deque>
#include <map>
#include <string>
#include <utility>

class scripted_link : public backup_link {
  public:
    std::deque<bytes> dumps;
    // Reads of each place, keyed by the kind's name and the pak.
    std::map<std::pair<std::string, int>, std::deque<bytes>> reads;
    // What each write_save sent, in order.
    std::vector<std::pair<std::string, bytes>> writes;
    // After a write, the reads of the place answer with what was written
    // (a device that keeps it), unless the test scripts reads of its own.
    bool keeps_writes = true;
    int dump_calls = 0;
    int read_calls = 0;

    static std::pair<std::string, int> key(const save_place& place);
    void script_reads(const save_place& place, std::vector<bytes> answers);

    bool dump_cartridge(const std::string& path, std::string& why) override;
    bool read_save(const save_place& place, const std::string& path, std::string& why) override;
    bool write_save(const save_place& place, const std::string& path, std::string& why) override;
    std::string name() const override { return "card"; }
};
