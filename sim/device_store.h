// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device's memories as plain files in its folder, so a user can look at
// and edit what the CD64 holds between sessions.
//
// The folder is held open, and every file is reached relative to it. A
// folder that another user may write is the place for a trap: a link at
// sram.bin.partial would have the device write an upload wherever it
// points. So the device uses only a folder that is its user's alone, or a
// sticky one where the device's files are the user's (or the folder
// owner's), and there it follows no link and writes no file with a second
// name. Its temporaries are always made new, never opened through a name
// that was there before.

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
// How many reads came out wrong so far, for the faults that count them.
inline constexpr const char* fault_counts = "fault-counts";
// Mempak 1 to 4.
std::string mempak(unsigned number);
// The files above, each mempak's included.
std::vector<std::string> all();
// Whether name is one of them.
bool is_own(const std::string& name);
} // namespace device_file

// What init makes each memory: the largest save of its kind the CD64 holds.
namespace device_size {
inline constexpr size_t mempak = N64_CONTROLLER_PAK_BYTES;
inline constexpr size_t eeprom = N64_EEPROM_BYTES;
inline constexpr size_t sram = N64_SRAM_BYTES;
inline constexpr size_t flash = N64_FLASH_BYTES;
} // namespace device_size

// Appends what fd holds from where it stands to its end, going on after a
// signal. false with errno set when a read fails; fd stays open either way.
bool read_to_end(int fd, std::vector<uint8_t>& content);

class device_store {
  public:
    device_store() = default;
    ~device_store();
    device_store(device_store&& other) noexcept;
    device_store& operator=(device_store&& other) noexcept;
    device_store(const device_store&) = delete;
    device_store& operator=(const device_store&) = delete;

    // Opens the folder dir and judges whether the device may keep its files
    // there (above). False with why set to what is wrong and what to do.
    bool open(const std::string& dir, std::string& why);

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // A regular file is there under name, or a link to one.
    bool holds(const std::string& name) const;
    // Something is there under name, of any kind.
    bool has_entry(const std::string& name) const;
    // Whether the folder holds any of the device's own files: a folder
    // without one is no simulated CD64, but a user's, whatever else it holds.
    bool holds_a_device() const;
    // Why a folder without them is refused, and what to do.
    static std::string no_device_in(const std::string& dir);

    // False with why set when the file is absent or cannot be read.
    bool load(const std::string& name, std::vector<uint8_t>& content, std::string& why) const;

    // Replaces the file as a whole: a reader never sees half a save.
    bool store(const std::string& name, const std::vector<uint8_t>& content,
               std::string& why) const;

    bool remove(const std::string& name, std::string& why) const;

    // A descriptor to write the file through, made if missing: appended to
    // or emptied first. -1 with why set to "NAME: what is wrong".
    int open_output(const std::string& name, bool append, std::string& why) const;

  private:
    // Opens name for reading or writing (flags), refusing what the folder's
    // rules refuse. -1 with why set to "NAME: what is wrong", or to "NAME is
    // absent".
    int open_at(const std::string& name, int flags, std::string& why) const;

    std::string dir_;
    int fd_ = -1;
    bool shared_ = false; // sticky, and others may write it
    unsigned owner_ = 0;  // the folder's owner
};
