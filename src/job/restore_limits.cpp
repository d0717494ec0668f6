#include "job/restore_limits.h"

#include <cstdint>
#include <cstdio>

#include "job/job_state.h"

namespace {

constexpr int32_t NO_UPPER_BOUND = 0;

// What each command that sends a file puts it into, and the most bytes that
// memory takes. SRAM and flash share a command: the bound is flash's, which
// leaves room for banked SRAM.
struct restore_limit {
    uint8_t command_code;
    const char* memory;
    int32_t most_bytes;
};

constexpr restore_limit restore_limits[] = {
    {CMD_LOAD_MEMPAK, "a mempak", 32768},
    {CMD_LOAD_EEPROM, "the EEPROM", 2048},
    {CMD_LOAD_SRAM, "the SRAM or flash", 131072},
    {CMD_LOAD_BOOT, "a boot emulator", NO_UPPER_BOUND},
};

const restore_limit* limit_of(uint8_t command_code) {
    for (const restore_limit& limit : restore_limits)
        if (limit.command_code == command_code)
            return &limit;
    return nullptr;
}

} // namespace

int refuse_restore_the_memory_cannot_take() {
    const restore_limit* limit = limit_of(job.command_code);
    if (!limit)
        return 0;
    bool too_long = limit->most_bytes != NO_UPPER_BOUND && job.data_length > limit->most_bytes;
    if (job.data_length > 0 && !too_long)
        return 0;
    // The file stands at the first byte to send: past a mempak image's header
    // when it had one.
    if (std::ftell(job.data_file) > 0)
        std::printf("\n%s holds %ld bytes after its mempak image header; ", job.data_file_name,
                    static_cast<long>(job.data_length));
    else
        std::printf("\n%s is %ld bytes long; ", job.data_file_name,
                    static_cast<long>(job.data_length));
    if (limit->most_bytes == NO_UPPER_BOUND)
        std::printf("%s takes at least 1 byte!\n", limit->memory);
    else
        std::printf("%s takes 1 to %ld bytes!\n", limit->memory,
                    static_cast<long>(limit->most_bytes));
    return 1;
}
