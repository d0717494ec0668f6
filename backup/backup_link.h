// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything cd64-backup asks of the CD64, as one small interface: a dump of
// the cartridge and the reads and writes of its save memories and of the
// controller paks, each into or from a file. The backup's logic sees only
// this; how the device is reached is the adapter's business.

#include "n64/save_kind.h"

#include <string>

// Where a save lives: a cartridge memory, or controller pak 1 to 4.
struct save_place {
    n64_save_kind kind;
    int pak = 0; // 1 to 4 for n64_save_kind::controller_pak, else 0
};

// Each call returns true when the device's bytes are in path (a download
// whose checksum matched) or were taken (an upload the device accepted);
// false with why set to what went wrong, in words a user can act on.
class backup_link {
  public:
    virtual ~backup_link() = default;
    virtual bool dump_cartridge(const std::string& path, std::string& why) = 0;
    virtual bool read_save(const save_place& place, const std::string& path, std::string& why) = 0;
    virtual bool write_save(const save_place& place, const std::string& path, std::string& why) = 0;
    // The link's name as the manifest records it: "card" or "lpt".
    virtual std::string name() const = 0;
};
