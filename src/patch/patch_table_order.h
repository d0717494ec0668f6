// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Brings a freshly loaded table into the order the stream follows.
//
// The stream walks each table with one cursor, which is right only for
// entries in ascending order that do not overlap and are at least one byte
// long. Patch files need not keep to that: records may come in any order,
// overlap or be empty, and patchers apply them one after another, so that
// the last record covering a byte decides it. A table that breaks the order
// is rebuilt once, at load time, into entries that give every ROM byte below
// the ROM's length the byte of the last record that covers it; entries at or
// beyond the ROM's length are dropped or cut short there. A table already in
// order is left as it is.
//
// The rebuilt entries point into the same block as the records did. Records
// that only come in the wrong order are sorted through a second table as
// large as the first (in place when that cannot be had), which then takes
// the first one's place; a table of pieces is needed only where records
// overlap, and then only as large as it turns out to be.

#include <cstdint>

#include "patch/patch_types.h"

// Replaces *table (count entries, from malloc) and *count with the table in
// the stream's order; an empty result is a null table. Returns false when
// memory for a new table cannot be had (or it would hold more entries than a
// count can tell); *table is then still the caller's to free.
bool bring_into_stream_order(patch_entry** table, int32_t* count, uint32_t rom_length);
