#pragma once
// The in-memory form of the patch files named after a ROM: one slot per file,
// one table of replacement runs per slot.

#include <cstdint>
#include <cstdio>

constexpr int MAX_PATCHES = 4;
constexpr int PATCH_NAME_SIZE = 260;

enum patch_kind : uint8_t {
    PATCH_IPS = 0,
    PATCH_APS = 1,
};

// How a record reaches add_patch_entry.
enum record_form : uint8_t {
    FORM_LITERAL = 2, // the record's data bytes follow in the file
    FORM_IPS_RUN = 3, // length is the run count; the run value is the next byte of the file
    FORM_APS_RUN = 4, // low byte of length is the run value, high byte the run count
};

struct patch_slot {
    FILE* file;
    uint8_t kind;
    char name[PATCH_NAME_SIZE]; // cut short to fit; messages use typed_name
    const char* typed_name;     // the argument as typed on the command line
    int32_t entry_count;
    int32_t cursor;
};

// One run of replacement bytes for the ROM.
struct patch_entry {
    uint32_t offset;
    uint16_t length;
    uint8_t* data;
};
