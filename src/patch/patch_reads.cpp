/*
 * Each read here comes down to one fread whose count must match in full, so a short file and a
 * read error look alike; only read_record_bytes turns that into a refusal.
 */
#include "patch/patch_reads.h"

#include "job/job_state.h"
#include "patch/patch_refusal.h"

bool read_exact(FILE* file, uint8_t* into, size_t count) {
    return std::fread(into, 1, count, file) == count;
}

bool skip_exact(FILE* file, uint32_t count) {
    uint8_t scratch[512];
    while (count > 0) {
        // 700 bytes go as 512, then 188.
        uint32_t part = count < sizeof scratch ? count : sizeof scratch;
        if (!read_exact(file, scratch, part))
            return false;
        count -= part;
    }
    return true;
}

void read_record_bytes(int slot, uint8_t* into, size_t count) {
    if (!read_exact(job.patch_slots[slot].file, into, count))
        refuse_patch(MESSAGE_ENDS_IN_RECORD, slot);
}
