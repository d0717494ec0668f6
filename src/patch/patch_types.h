// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The in-memory form of the patch files named after a ROM: one slot per file,
// each holding its file's records as read, whole, into one block, and one
// table of entries that point into that block.

#include <cstdint>
#include <cstdio>

constexpr int MAX_PATCHES = 4;

enum patch_kind : uint8_t {
    PATCH_IPS = 0,
    PATCH_APS = 1,
};

// What a record puts into the ROM, as its entry remembers it.
enum record_form : uint8_t {
    FORM_LITERAL = 2, // data_at is the record's length bytes, in ROM order
    FORM_IPS_RUN = 3, // data_at is the run's value byte (after the count in the file)
    FORM_APS_RUN = 4, // data_at is the run's value byte (before the count in the file)
};

// The file's bytes from its first record to its end, read at load time.
struct patch_block {
    uint8_t* bytes;
    size_t size;
};

struct patch_slot {
    FILE* file;
    uint8_t kind;
    const char* typed_name; // the argument as typed on the command line
    int32_t entry_count;
    int32_t cursor;
    uint64_t bytes_past_rom_end; // of its records' bytes, those the ROM cannot take
    patch_block block;           // owns the bytes the slot's entries point into
};

// One stretch of replacement bytes for the ROM. A run is never expanded: its
// one value byte stands for every byte of the stretch. The bytes stay in the
// slot's block; data_at is where they begin there (kept as a position rather
// than a pointer, so that an entry takes 12 bytes), and a later record of
// the file has a later data_at.
struct patch_entry {
    uint32_t offset;
    uint32_t data_at;
    uint16_t length;
    uint8_t form;
};

static_assert(sizeof(patch_entry) == 12, "the memory a table takes per record");

inline bool entry_is_run(const patch_entry& e) {
    return e.form != FORM_LITERAL;
}

// Where the entry's bytes begin, in the block its table was made from.
inline const uint8_t* entry_data(const patch_entry& e, const uint8_t* block) {
    return block + e.data_at;
}

// The byte the entry puts at ROM offset `at`, which it covers.
inline uint8_t entry_byte(const patch_entry& e, const uint8_t* block, uint32_t at) {
    const uint8_t* data = entry_data(e, block);
    return entry_is_run(e) ? data[0] : data[at - e.offset];
}

// What the stream keeps between calls, so that between the offsets where some
// slot's coverage changes a byte costs one comparison: the offset at which
// the next change happens, and where the bytes come from until then.
struct patch_stream_state {
    uint32_t next_change;   // 0 before the first byte: look at every slot then
    uint32_t segment_start; // first offset the current source serves
    const uint8_t* source;  // null: the raw byte stands
    uint8_t source_is_run;  // the source's first byte stands for every offset
};
