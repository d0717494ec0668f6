// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/device_memory.h"

#include "sim/device_store.h"
#include "sim/transfer_checksum.h"

// A wrong address is recorded as the session's failure here, so the caller only has to stop on
// false.
bool check_rom_address(device_context& context, uint32_t address) {
    if (address == rom_load_address)
        return true;
    char text[96];
    std::snprintf(text, sizeof text, "ROM load address 0x%08X received, not 0x%08X", address,
                  rom_load_address);
    context.violate(text);
    return false;
}

// A scripted status wins whichever way matched went, so the PC can be told something other than
// what the sums say.
uint8_t rom_status_1(const device_context& context, bool matched) {
    return context.faults.rom_status1.value_or(matched ? rom_status_ok1 : 0x00);
}

uint8_t rom_status_2(const device_context& context, bool matched) {
    return context.faults.rom_status2.value_or(matched ? rom_status_ok2 : 0x00);
}

// A checksum mismatch is only logged and the session goes on, while a file that cannot be stored
// ends it through break_down.
void keep_upload(device_context& context, const std::string& action, const std::string& file,
                 const std::vector<uint8_t>& data, uint32_t pc_sum, bool starts_bootemu) {
    uint16_t sum = transfer_checksum(data);
    std::string summary = action + ": " + std::to_string(data.size()) + " bytes, checksum " +
                          device_context::hex_checksum(sum);
    // pc_sum is compared at its full 32 bits: 0x10123 does not match a device sum of 0x0123,
    // though the low 16 bits agree.
    if (pc_sum != sum) {
        context.log.write(summary + " but the PC sent " + device_context::hex_checksum(pc_sum) +
                          "; nothing stored");
        return;
    }
    std::string why;
    if (!context.store.store(file, data, why)) {
        context.break_down("could not keep the " + action + ": " + why);
        return;
    }
    // Logged only after the store succeeded, so an "ok" line means the file has been replaced.
    context.log.write(summary + " ok, stored in " + file);
    if (starts_bootemu)
        context.log.write("bootemu started");
}

void log_download(device_context& context, const std::string& action, const std::string& file,
                  const std::vector<uint8_t>& bytes_sent, uint16_t checksum_sent, bool slow,
                  uint64_t values_sent_again) {
    // Summed afresh from the bytes, so that a checksum sent differently shows up in the line: the
    // true sum comes first, then "sent as" with the one that went out.
    uint16_t sum = transfer_checksum(bytes_sent);
    std::string line = action + ": " + std::to_string(bytes_sent.size()) + " bytes sent from " +
                       file + ", checksum " + device_context::hex_checksum(sum);
    if (checksum_sent != sum)
        line += " (sent as " + device_context::hex_checksum(checksum_sent) + ")";
    if (slow)
        line += ", slow mode, " + std::to_string(values_sent_again) + " values sent again";
    context.log.write(line);
}

// Unlike keep_upload, this takes the device's sum and the verdict from the caller and computes
// neither. The file is stored before any line is logged, so a failed store leaves neither "ROM
// loaded" nor "ROM started" in the log.
void keep_rom(device_context& context, const std::vector<uint8_t>& rom, uint16_t sum,
              uint32_t pc_sum, bool matched, bool starts_rom) {
    std::string why;
    if (!context.store.store(device_file::rom, rom, why)) {
        context.break_down("could not keep the ROM: " + why);
        return;
    }
    context.log.write("ROM loaded: " + std::to_string(rom.size()) + " bytes, checksum " +
                      device_context::hex_checksum(sum) + " (" + (matched ? "ok" : "mismatch") +
                      ", PC sent " + device_context::hex_checksum(pc_sum) + ")");
    if (starts_rom && matched)
        context.log.write("ROM started");
}
