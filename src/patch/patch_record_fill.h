// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The second pass of a loader, shared by the formats: records are a head
// (offset and size), then size data bytes, or, for size 0, a run. Only the
// widths and orders differ, which each format gives as a layout:
//   HEAD_SIZE, offset_of(head), size_of(head)
//   RUN_SIZE, run_count_of(run), RUN_VALUE_AT (within the run), RUN_FORM

#include <cstddef>
#include <cstdint>

#include "patch/patch_bytes.h"
#include "patch/patch_types.h"

// Fills up to count entries from the first records of the size bytes at
// records; returns how many it filled (fewer only where the bytes end).
template <class Layout>
int32_t fill_records_of(const uint8_t* records, size_t size, patch_entry* table, int32_t count) {
    byte_reader reader = reader_over(records, size);
    for (int32_t j = 0; j < count; ++j) {
        const uint8_t* head = take_bytes(reader, Layout::HEAD_SIZE);
        if (!head)
            return j;
        patch_entry& e = table[j];
        e.offset = Layout::offset_of(head);
        e.length = Layout::size_of(head);
        e.form = FORM_LITERAL;
        const uint8_t* data = nullptr;
        if (e.length == 0) {
            const uint8_t* run = take_bytes(reader, Layout::RUN_SIZE);
            if (!run)
                return j;
            e.length = Layout::run_count_of(run);
            e.form = Layout::RUN_FORM;
            data = run + Layout::RUN_VALUE_AT;
        } else {
            data = take_bytes(reader, e.length);
            if (!data)
                return j;
        }
        e.data_at = uint32_t(data - records);
    }
    return count;
}
