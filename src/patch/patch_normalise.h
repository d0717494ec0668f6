#pragma once
// Brings a freshly loaded table into the order the stream follows.
//
// The stream walks each table with one cursor that moves at most one entry
// per ROM byte, which is right only for entries in ascending order that do
// not overlap and are at least one byte long. Patch files need not keep to
// that: records may come in any order, overlap or be empty, and patchers
// apply them one after another, so that the last record covering a byte
// decides it. A table that breaks the order is rebuilt once, at load time,
// into entries that give every ROM byte below the ROM's length the byte of
// the last record that covers it; entries at or beyond the ROM's length are
// dropped or cut short there. A table already in order is left as it is.

// Normalises the slot's table; job.data_length holds the ROM's length.
// Ends the program when the new table cannot be allocated.
void normalise_patch_table(int slot);
