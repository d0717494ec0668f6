// APS records, back to back from byte 78 to the end of the file:
//   offset (4, little-endian), size (1), then size data bytes, or, for
//   size 0, a run: the value (1) and the count (1).
// The list ends where no whole offset is left to read, or at a record whose
// offset, as a signed number, lies beyond the ROM's length; nothing after it
// is read.

#include <climits>

#include "job/job_state.h"
#include "patch/patch_reads.h"
#include "patch/patch_refusal.h"
#include "patch/patch_tables.h"

namespace {

uint32_t little_endian_32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Walks the records to the end of the list without keeping them; refuses a
// file that ends part-way through one. One to three bytes where an offset
// would begin are no record: the list ends before them.
int32_t count_aps_records(int slot) {
    FILE* file = job.patch_slots[slot].file;
    int32_t count = 0;
    for (;;) {
        uint8_t offset[4];
        size_t got = std::fread(offset, 1, sizeof offset, file);
        if (got < sizeof offset)
            return count;
        if (int32_t(little_endian_32(offset)) > job.data_length)
            return count;
        uint8_t size = 0;
        read_record_bytes(slot, &size, 1);
        if (!skip_exact(file, size != 0 ? size : 2))
            refuse_patch(MESSAGE_ENDS_IN_RECORD, slot);
        if (count == INT32_MAX)
            refuse_patch(MESSAGE_NO_MEMORY, slot);
        ++count;
    }
}

void add_aps_record(int slot, int32_t entry) {
    uint8_t head[5];
    read_record_bytes(slot, head, sizeof head);
    uint32_t offset = little_endian_32(head);
    uint8_t size = head[4];
    if (size != 0) {
        add_patch_entry(slot, entry, offset, size, FORM_LITERAL);
    } else {
        uint8_t run[2];
        read_record_bytes(slot, run, sizeof run);
        add_patch_entry(slot, entry, offset, uint16_t(run[0] | run[1] << 8), FORM_APS_RUN);
    }
}

} // namespace

void load_aps_patch(int slot) {
    load_records_in_two_passes(slot, count_aps_records, add_aps_record);
}
