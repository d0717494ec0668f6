// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a cartridge keeps its save in, by the catalogue's SaveType and
// Mempak keys, and the cd64 switch that backs it up. The memories and their
// sizes are n64/save_kind.h's.

#include "n64/save_kind.h"

#include <optional>
#include <string>
#include <vector>

// cd64's switch that backs a memory up, "-saveeep"; for the controller pak,
// the first controller's.
const char* save_switch(n64_save_kind kind);

// The lines that say what to back up, "EEPROM 4 Kbit, 512 bytes: cd64
// -saveeep FILE"; "nothing to back up" for SaveType None without a mempak;
// empty when the catalogue does not say.
std::vector<std::string> save_advice(const std::string& save_type, const std::string& mempak);

// What a restore of the save does where it is not what a user expects: a
// flash save goes into the CD64's SRAM, never into the cartridge's chip.
// None for the other SaveTypes.
std::optional<std::string> restore_advice(const std::string& save_type);
