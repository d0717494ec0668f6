#pragma once
// The device's memories as plain files in its folder, so a user can look at
// and edit what the CD64 holds between sessions.

#include "n64/save_kind.h"

#include <cstdint>
#include <string>
#include <vector>

namespace device_file {
inline constexpr const char* cartridge = "cartridge.bin";
inline constexpr const char* rom = "rom.bin";
inline constexpr const char* eeprom = "eeprom.bin";
inline constexpr const char* sram = "sram.bin";
inline constexpr const char* flash = "flash.bin";
inline constexpr const char* bootemu = "bootemu.bin";
inline constexpr const char* log = "device.log";
inline constexpr const char* faults = "faults";
inline constexpr const char* transcript = "wire.log";
// Mempak 1 to 4.
std::string mempak(unsigned number);
} // namespace device_file

// What init makes each memory: the largest save of its kind the CD64 holds.
namespace device_size {
inline constexpr size_t mempak = N64_CONTROLLER_PAK_BYTES;
inline constexpr size_t eeprom = N64_EEPROM_BYTES;
inline constexpr size_t sram = N64_SRAM_BYTES;
inline constexpr size_t flash = N64_FLASH_BYTES;
} // namespace device_size

class device_store {
  public:
    explicit device_store(std::string dir) : dir_(std::move(dir)) {}

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    bool holds(const std::string& name) const;

    // False with why set when the file is absent or cannot be read.
    bool load(const std::string& name, std::vector<uint8_t>& content, std::string& why) const;

    // Replaces the file as a whole: a reader never sees half a save.
    bool store(const std::string& name, const std::vector<uint8_t>& content,
               std::string& why) const;

    bool remove(const std::string& name, std::string& why) const;

  private:
    std::string dir_;
};
