// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cartridge a fresh device folder comes with: a plausible N64 header in
// native byte order, then deterministic filler, so every dump of it can be
// checked byte for byte.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t sample_cartridge_default_bytes = 1 << 20;
inline constexpr const char* sample_cartridge_name = "CD64 SAMPLE CART";
// Media 'N', cartridge id "SC", region 'E'.
inline constexpr const char* sample_cartridge_id = "NSCE";

std::vector<uint8_t> make_sample_cartridge(size_t bytes);
