// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `cd64-sim show` tells a user about a device folder: the cartridge,
// the ROM in memory, each save, the faults in force, the latest log lines.

#include <ostream>
#include <string>

// False with error set when dir is no device folder, or its faults file
// would stop the device from opening (the rest is reported all the same).
bool report_device(const std::string& dir, std::ostream& out, std::string& error);
