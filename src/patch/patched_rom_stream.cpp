#include "patch/patched_rom_stream.h"

#include "job/job_state.h"

// Runs once for every byte of an upload of up to 64 MiB, so it does a fixed
// amount of work per patch: the current entry, and the next once the upload
// has passed the current one. The tables were brought into ascending,
// non-overlapping order at load time, which is what makes one step enough.
uint8_t patched_rom_byte(uint8_t raw, uint32_t offset) {
    uint8_t result = raw;
    const int32_t count = job.patch_count;
    for (int32_t slot = 0; slot < count; ++slot) {
        patch_slot& s = job.patch_slots[slot];
        int32_t cursor = s.cursor;
        if (cursor == s.entry_count)
            continue;
        const patch_entry* e = &job.patch_tables[slot][cursor];
        if (offset >= uint32_t(e->offset + e->length)) {
            s.cursor = ++cursor;
            if (cursor == s.entry_count)
                continue;
            ++e;
        }
        if (offset >= e->offset && offset - e->offset < e->length)
            result = e->data[offset - e->offset];
    }
    return result;
}
