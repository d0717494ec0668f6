#include "patch/patch_normalise.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "job/job_state.h"
#include "patch/patch_refusal.h"
#include "patch/patch_release.h"

namespace {

bool in_stream_order(const patch_entry* table, int32_t count) {
    uint64_t end_before = 0;
    for (int32_t j = 0; j < count; ++j) {
        if (table[j].length == 0 || table[j].offset < end_before)
            return false;
        end_before = uint64_t(table[j].offset) + table[j].length;
    }
    return true;
}

// Where an entry's bytes begin and end within the ROM; wider than 32 bits so
// that an entry reaching past 0xFFFFFFFF cannot wrap.
uint64_t start_of(const patch_entry& e) {
    return e.offset;
}
uint64_t end_within(const patch_entry& e, uint64_t rom_length) {
    return std::min(uint64_t(e.offset) + e.length, rom_length);
}

// The stretches of the ROM that the records paint, as a list of pieces: the
// byte range and the record whose bytes it takes. A sweep from the lowest
// offset upwards keeps the records that cover the current byte in a heap
// ordered by file position, so the one on top is the last in the file.
struct sweep_scratch {
    int32_t* by_start; // records that matter, lowest offset first
    int32_t* covering; // heap of record indices, latest on top
    int32_t* owner;    // for each piece, the record it comes from
};

int32_t paint_pieces(const patch_entry* table, int32_t live, uint64_t rom_length,
                     sweep_scratch scratch, patch_entry* pieces) {
    int32_t next = 0;
    int32_t covering = 0;
    int32_t count = 0;
    uint64_t at = start_of(table[scratch.by_start[0]]);
    for (;;) {
        while (next < live && start_of(table[scratch.by_start[next]]) <= at) {
            scratch.covering[covering++] = scratch.by_start[next++];
            std::push_heap(scratch.covering, scratch.covering + covering);
        }
        while (covering > 0 && end_within(table[scratch.covering[0]], rom_length) <= at)
            std::pop_heap(scratch.covering, scratch.covering + covering--);
        if (covering == 0) {
            if (next == live)
                return count;
            at = start_of(table[scratch.by_start[next]]);
            continue;
        }
        int32_t winner = scratch.covering[0];
        uint64_t until = end_within(table[winner], rom_length);
        if (next < live)
            until = std::min(until, start_of(table[scratch.by_start[next]]));
        patch_entry* last = count > 0 ? &pieces[count - 1] : nullptr;
        if (last && scratch.owner[count - 1] == winner && last->offset + last->length == at) {
            last->length = uint16_t(last->length + (until - at));
        } else {
            pieces[count] = {uint32_t(at), uint16_t(until - at), nullptr};
            scratch.owner[count++] = winner;
        }
        at = until;
    }
}

} // namespace

void normalise_patch_table(int slot) {
    patch_entry* table = job.patch_tables[slot];
    int32_t count = job.patch_slots[slot].entry_count;
    if (in_stream_order(table, count))
        return;
    uint64_t rom_length = job.data_length > 0 ? uint64_t(job.data_length) : 0;

    // Every record yields at most two pieces: the sweep starts a piece only
    // where some record begins or ends.
    int32_t live = 0;
    for (int32_t j = 0; j < count; ++j)
        if (table[j].length != 0 && table[j].offset < rom_length)
            ++live;
    int32_t* scratch_block =
        live > 0 ? static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 4 * size_t(live))) : nullptr;
    patch_entry* pieces =
        live > 0 ? static_cast<patch_entry*>(std::calloc(2 * size_t(live), sizeof(patch_entry)))
                 : nullptr;
    if (live > 0 && (!scratch_block || !pieces)) {
        std::free(scratch_block);
        std::free(pieces);
        refuse_patch(MESSAGE_NO_MEMORY, slot);
    }

    int32_t piece_count = 0;
    if (live > 0) {
        sweep_scratch scratch = {scratch_block, scratch_block + live, scratch_block + 2 * live};
        int32_t k = 0;
        for (int32_t j = 0; j < count; ++j)
            if (table[j].length != 0 && table[j].offset < rom_length)
                scratch.by_start[k++] = j;
        std::sort(scratch.by_start, scratch.by_start + live, [table](int32_t a, int32_t b) {
            return table[a].offset != table[b].offset ? table[a].offset < table[b].offset : a < b;
        });
        piece_count = paint_pieces(table, live, rom_length, scratch, pieces);

        for (int32_t p = 0; p < piece_count; ++p) {
            const patch_entry& from = table[scratch.owner[p]];
            pieces[p].data = static_cast<uint8_t*>(std::malloc(pieces[p].length));
            if (!pieces[p].data) {
                free_patch_table(pieces, p);
                std::free(scratch_block);
                refuse_patch(MESSAGE_NO_MEMORY, slot);
            }
            std::memcpy(pieces[p].data, from.data + (pieces[p].offset - from.offset),
                        pieces[p].length);
        }
        std::free(scratch_block);
    }

    free_patch_table(table, count);
    job.patch_tables[slot] = piece_count > 0 ? pieces : nullptr;
    if (piece_count == 0)
        std::free(pieces);
    job.patch_slots[slot].entry_count = piece_count;
}
