// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch/patch_table_order.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Wider than 32 bits, so that an entry reaching past 0xFFFFFFFF cannot wrap.
uint64_t end_of(const patch_entry& e) {
    return uint64_t(e.offset) + e.length;
}

bool in_stream_order(const patch_entry* table, int32_t count) {
    uint64_t end_before = 0;
    for (int32_t j = 0; j < count; ++j) {
        if (table[j].length == 0 || table[j].offset < end_before)
            return false;
        end_before = end_of(table[j]);
    }
    return true;
}

// Entries of equal offset may stay in any order: they overlap, and the sweep
// below decides between them by file position.
void insertion_sort(patch_entry* first, size_t n) {
    for (size_t i = 1; i < n; ++i) {
        patch_entry e = first[i];
        size_t j = i;
        for (; j > 0 && e.offset < first[j - 1].offset; --j)
            first[j] = first[j - 1];
        first[j] = e;
    }
}

constexpr size_t SMALL_BUCKET = 32;

// Sorts by offset in place: a radix sort on the offset's bytes from the
// highest that differs (an American flag sort), with no memory beyond its
// counters, at the price of a jump through memory for every entry.
void sort_in_place(patch_entry* first, size_t n, int shift) {
    if (n <= SMALL_BUCKET) {
        insertion_sort(first, n);
        return;
    }
    if (shift < 0)
        return; // every offset here is the same
    auto digit = [shift](const patch_entry& e) { return (e.offset >> shift) & 0xFF; };
    size_t counts[256] = {};
    for (size_t i = 0; i < n; ++i)
        ++counts[digit(first[i])];
    size_t next[256];
    size_t ends[256];
    size_t at = 0;
    for (int b = 0; b < 256; ++b) {
        next[b] = at;
        at += counts[b];
        ends[b] = at;
    }
    for (int b = 0; b < 256; ++b) {
        while (next[b] < ends[b]) {
            patch_entry e = first[next[b]];
            uint32_t d = digit(e);
            while (d != uint32_t(b)) {
                std::swap(e, first[next[d]++]);
                d = digit(e);
            }
            first[next[b]++] = e;
        }
    }
    // The last digit may reach into bits already sorted: they are the same
    // throughout each part.
    int lower = shift == 0 ? -1 : std::max(0, shift - 8);
    size_t start = 0;
    for (int b = 0; b < 256; ++b) {
        sort_in_place(first + start, counts[b], lower);
        start += counts[b];
    }
}

constexpr int DIGIT_BITS = 8;
constexpr uint32_t DIGIT_MASK = 0xFF;

// Where the highest digit of the offsets begins: the top eight bits of the
// highest offset's width.
int top_digit_shift(const patch_entry* table, size_t n) {
    uint32_t highest = 0;
    for (size_t i = 0; i < n; ++i)
        highest |= table[i].offset;
    int width = 0;
    while (width < 32 && (highest >> width) != 0)
        ++width;
    return width > DIGIT_BITS ? width - DIGIT_BITS : 0;
}

// One stable pass of a radix sort: from's entries into `to` by the digit at
// shift.
void scatter_by_digit(const patch_entry* from, patch_entry* to, size_t n, int shift) {
    size_t next[256] = {};
    for (size_t i = 0; i < n; ++i)
        ++next[(from[i].offset >> shift) & DIGIT_MASK];
    size_t at = 0;
    for (size_t& b : next) {
        size_t count = b;
        b = at;
        at += count;
    }
    for (size_t i = 0; i < n; ++i)
        to[next[(from[i].offset >> shift) & DIGIT_MASK]++] = from[i];
}

// Sorts by offset through a second table as large as the first: one pass
// deals the entries out by their highest digit into the second table, and
// each of the 256 parts, small enough to stay in the cache, is then sorted
// by its lower digits, from the lowest up, between its place in the two
// tables. Puts the sorted table into *table and frees the other one.
void sort_through_scratch(patch_entry** table, size_t n, int top_shift, patch_entry* scratch) {
    patch_entry* first = *table;
    size_t bounds[257] = {};
    for (size_t i = 0; i < n; ++i)
        ++bounds[((first[i].offset >> top_shift) & DIGIT_MASK) + 1];
    for (int b = 0; b < 256; ++b)
        bounds[b + 1] += bounds[b];
    scatter_by_digit(first, scratch, n, top_shift);

    int lower_passes = (top_shift + DIGIT_BITS - 1) / DIGIT_BITS;
    patch_entry* sorted = lower_passes % 2 == 0 ? scratch : first;
    for (int b = 0; b < 256; ++b) {
        size_t begin = bounds[b], part = bounds[b + 1] - begin;
        patch_entry* from = scratch + begin;
        patch_entry* to = first + begin;
        for (int pass = 0; pass < lower_passes; ++pass) {
            scatter_by_digit(from, to, part, pass * DIGIT_BITS);
            std::swap(from, to);
        }
    }
    std::free(sorted == scratch ? first : scratch);
    *table = sorted;
}

// Sorts by offset, with the fast sort where memory for its second table can
// be had and in place where it cannot.
void sort_by_offset(patch_entry** table, size_t n) {
    int shift = top_digit_shift(*table, n);
    patch_entry* scratch = static_cast<patch_entry*>(std::malloc(n * sizeof *scratch));
    if (scratch)
        sort_through_scratch(table, n, shift, scratch);
    else
        sort_in_place(*table, n, shift);
}

// Keeps, at the front and in order, the entries that put a byte below the
// ROM's length; returns how many.
int32_t keep_live(patch_entry* table, int32_t count, uint64_t rom_length) {
    int32_t live = 0;
    for (int32_t j = 0; j < count; ++j)
        if (table[j].length != 0 && table[j].offset < rom_length)
            table[live++] = table[j];
    return live;
}

bool overlapping(const patch_entry* sorted, int32_t live) {
    for (int32_t j = 1; j < live; ++j)
        if (sorted[j].offset < end_of(sorted[j - 1]))
            return true;
    return false;
}

void cut_at(patch_entry& e, uint64_t rom_length) {
    if (end_of(e) > rom_length)
        e.length = uint16_t(rom_length - e.offset);
}

// The bytes from `from` to `until` of the ROM, as the entry `owner` gives them.
patch_entry piece_of(const patch_entry& owner, uint64_t from, uint64_t until) {
    patch_entry piece = owner;
    piece.offset = uint32_t(from);
    piece.length = uint16_t(until - from);
    if (!entry_is_run(owner))
        piece.data_at = owner.data_at + uint32_t(from - owner.offset);
    return piece;
}

// Sweeps the sorted live entries from the lowest offset upwards, keeping
// those that cover the current byte in a heap ordered by file position
// (every record has its own bytes in the block, so a later record has the
// later data_at), so that the one on top is the last in the file, and hands
// each stretch that one entry decides to emit(index, piece). Stretches of
// the same entry that meet are handed over as one. Returns how many pieces
// were handed over.
template <class Emit>
int64_t paint(const patch_entry* sorted, int32_t live, uint64_t rom_length, int32_t* heap,
              Emit emit) {
    auto later_on_top = [sorted](int32_t a, int32_t b) {
        return sorted[a].data_at < sorted[b].data_at;
    };
    auto end_within = [&](int32_t j) { return std::min(end_of(sorted[j]), rom_length); };
    int32_t next = 0;
    int32_t covering = 0;
    int64_t pieces = 0;
    int32_t pending_owner = -1;
    uint64_t pending_from = 0;
    uint64_t pending_until = 0;
    uint64_t at = sorted[0].offset;
    for (;;) {
        while (next < live && sorted[next].offset <= at) {
            heap[covering++] = next++;
            std::push_heap(heap, heap + covering, later_on_top);
        }
        while (covering > 0 && end_within(heap[0]) <= at)
            std::pop_heap(heap, heap + covering--, later_on_top);
        if (covering == 0) {
            if (next == live)
                break;
            at = sorted[next].offset;
            continue;
        }
        int32_t winner = heap[0];
        uint64_t until = end_within(winner);
        if (next < live)
            until = std::min<uint64_t>(until, sorted[next].offset);
        if (winner == pending_owner && pending_until == at) {
            pending_until = until;
        } else {
            if (pending_owner >= 0) {
                emit(pieces, piece_of(sorted[pending_owner], pending_from, pending_until));
                ++pieces;
            }
            pending_owner = winner;
            pending_from = at;
            pending_until = until;
        }
        at = until;
    }
    if (pending_owner >= 0) {
        emit(pieces, piece_of(sorted[pending_owner], pending_from, pending_until));
        ++pieces;
    }
    return pieces;
}

} // namespace

bool bring_into_stream_order(patch_entry** table, int32_t* count, uint32_t rom_length) {
    if (in_stream_order(*table, *count))
        return true;
    // Entries that can never be applied are left out before the sort.
    int32_t live = keep_live(*table, *count, rom_length);
    if (live > 1)
        sort_by_offset(table, size_t(live));
    patch_entry* entries = *table;

    if (!overlapping(entries, live)) {
        // Sorted, the records no longer cross: the table is its own result.
        for (int32_t j = 0; j < live; ++j)
            cut_at(entries[j], rom_length);
        if (live == 0) {
            std::free(entries);
            entries = nullptr;
        } else if (live < *count) {
            void* smaller = std::realloc(entries, size_t(live) * sizeof *entries);
            entries = smaller ? static_cast<patch_entry*>(smaller) : entries;
        }
        *table = entries;
        *count = live;
        return true;
    }

    int32_t* heap = static_cast<int32_t*>(std::malloc(size_t(live) * sizeof(int32_t)));
    if (!heap)
        return false;
    int64_t piece_count =
        paint(entries, live, rom_length, heap, [](int64_t, const patch_entry&) {});
    patch_entry* pieces =
        piece_count <= INT32_MAX
            ? static_cast<patch_entry*>(std::malloc(size_t(piece_count) * sizeof *pieces))
            : nullptr;
    if (!pieces) {
        std::free(heap);
        return false;
    }
    paint(entries, live, rom_length, heap,
          [pieces](int64_t index, const patch_entry& piece) { pieces[index] = piece; });
    std::free(heap);
    std::free(entries);
    *table = pieces;
    *count = int32_t(piece_count);
    return true;
}
