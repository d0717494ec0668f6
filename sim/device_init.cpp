#include "sim/device_store.h"
#include "sim/fault_script.h"
#include "sim/sample_cartridge.h"
#include "sim/sim_device.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

bool make_device(const std::string& dir, size_t cartridge_bytes, std::string& error) {
    if (cartridge_bytes < sim_cartridge_min_bytes || cartridge_bytes > sim_cartridge_max_bytes ||
        cartridge_bytes % 4 != 0) {
        error = "a cartridge of " + std::to_string(cartridge_bytes) +
                " bytes cannot be made: it must be a multiple of 4 from " +
                std::to_string(sim_cartridge_min_bytes) + " to " +
                std::to_string(sim_cartridge_max_bytes);
        return false;
    }
    std::error_code failure;
    std::filesystem::create_directories(dir, failure);
    if (failure) {
        error = "cannot make " + dir + ": " + failure.message();
        return false;
    }
    device_store store(dir);
    std::string text = example_fault_script();
    const std::pair<std::string, std::vector<uint8_t>> files[] = {
        {device_file::cartridge, make_sample_cartridge(cartridge_bytes)},
        {device_file::mempak(1), std::vector<uint8_t>(device_size::mempak)},
        {device_file::mempak(2), std::vector<uint8_t>(device_size::mempak)},
        {device_file::mempak(3), std::vector<uint8_t>(device_size::mempak)},
        {device_file::mempak(4), std::vector<uint8_t>(device_size::mempak)},
        {device_file::eeprom, std::vector<uint8_t>(device_size::eeprom)},
        {device_file::sram, std::vector<uint8_t>(device_size::sram)},
        {device_file::flash, std::vector<uint8_t>(device_size::flash)},
        {device_file::log, {}},
        {device_file::faults, std::vector<uint8_t>(text.begin(), text.end())},
    };
    for (const auto& [name, content] : files)
        if (!store.store(name, content, error))
            return false;
    for (const char* name : {device_file::rom, device_file::bootemu, device_file::transcript})
        if (!store.remove(name, error))
            return false;
    return true;
}

} // namespace

bool sim_device_init(const std::string& dir, size_t cartridge_bytes, std::string& error) {
    try {
        return make_device(dir, cartridge_bytes, error);
    } catch (const std::exception& failure) {
        error = "cannot make the device in " + dir + ": " + failure.what();
        return false;
    }
}

bool sim_device_init(const std::string& dir, std::string& error) {
    return sim_device_init(dir, sample_cartridge_default_bytes, error);
}
