// IPS records, back to back from byte 5 until the three bytes "EOF" stand
// where an offset would begin:
//   offset (3, big-endian), size (2, big-endian), then size data bytes, or,
//   for size 0, a run: count (2, big-endian) and the value (1).

#include <climits>
#include <cstring>

#include "job/job_state.h"
#include "patch/patch_reads.h"
#include "patch/patch_refusal.h"
#include "patch/patch_tables.h"

namespace {

constexpr uint8_t IPS_END_MARK[3] = {'E', 'O', 'F'};
constexpr const char* MESSAGE_NO_EOF = "\n%s has no EOF marker!\n";

uint16_t big_endian_16(const uint8_t* b) {
    return uint16_t(b[0] << 8 | b[1]);
}

// Walks the records up to the end mark without keeping them; refuses a file
// that ends before its mark.
int32_t count_ips_records(int slot) {
    FILE* file = job.patch_slots[slot].file;
    int32_t count = 0;
    for (;;) {
        uint8_t offset[3];
        if (!read_exact(file, offset, sizeof offset))
            refuse_patch(MESSAGE_NO_EOF, slot);
        if (std::memcmp(offset, IPS_END_MARK, sizeof offset) == 0)
            return count;
        uint8_t size[2];
        read_record_bytes(slot, size, sizeof size);
        uint16_t data_size = big_endian_16(size);
        if (data_size != 0) {
            if (!skip_exact(file, data_size))
                refuse_patch(MESSAGE_ENDS_IN_RECORD, slot);
        } else {
            uint8_t run[3];
            read_record_bytes(slot, run, sizeof run);
        }
        if (count == INT32_MAX)
            refuse_patch(MESSAGE_NO_MEMORY, slot);
        ++count;
    }
}

void add_ips_record(int slot, int32_t entry) {
    uint8_t head[5];
    read_record_bytes(slot, head, sizeof head);
    uint32_t offset = uint32_t(head[0]) << 16 | uint32_t(head[1]) << 8 | head[2];
    uint16_t size = big_endian_16(head + 3);
    if (size != 0) {
        add_patch_entry(slot, entry, offset, size, FORM_LITERAL);
    } else {
        uint8_t run_count[2];
        read_record_bytes(slot, run_count, sizeof run_count);
        add_patch_entry(slot, entry, offset, big_endian_16(run_count), FORM_IPS_RUN);
    }
}

} // namespace

void load_ips_patch(int slot) {
    load_records_in_two_passes(slot, count_ips_records, add_ips_record);
}
