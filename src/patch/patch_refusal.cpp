// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch/patch_refusal.h"

#include <cstdio>

#include "job/job_state.h"
#include "platform/port_io.h"

namespace {

// Which names a message takes, in the order its %s places receive them.
enum named_files : uint8_t {
    PATCH_ONLY,
    PATCH_THEN_ROM,
    ROM_THEN_PATCH,
};

// names must agree with the %s places in text: with too few arguments printf would read one that
// was never passed.
struct refusal_message {
    const char* text;
    named_files names;
};

// Indexed by patch_verdict.
constexpr refusal_message REFUSAL_MESSAGES[] = {
    {"", PATCH_ONLY}, // PATCH_ACCEPTED: never printed
    {"\n%s is not a valid IPS/APS file!\n", PATCH_ONLY},
    {"\n%s is not a N64-specific APS file!\n", PATCH_ONLY},
    {"\n%s is not in the same format as %s!\n", PATCH_THEN_ROM},
    {"\n%s is not the right ROM for %s!\n", ROM_THEN_PATCH},
    {"\n%s ends inside its APS header!\n", PATCH_ONLY},
    {"\n%s is too short to check %s against!\n", ROM_THEN_PATCH},
    {"\n%s ends inside a record!\n", PATCH_ONLY},
    {"\n%s has no EOF marker!\n", PATCH_ONLY},
    {"\nCould not allocate memory to load %s!\n", PATCH_ONLY},
    {"\nCould not read all of %s!\n", PATCH_ONLY},
};
// Holds only while PATCH_UNREADABLE is the last verdict; it catches a missing row, not two rows
// swapped.
static_assert(sizeof REFUSAL_MESSAGES / sizeof REFUSAL_MESSAGES[0] == PATCH_UNREADABLE + 1,
              "one message for every verdict");

} // namespace

const char* typed_patch_name(int slot) {
    return job.patch_slots[slot].typed_name;
}

const char* typed_rom_name() {
    return job.data_file_name;
}

// The verdict picks the row, and the row's names field picks the arguments: PATCH_WRONG_ROM is row
// 4, ROM_THEN_PATCH, so the ROM's name is printed first.
void refuse_patch(patch_verdict verdict, int slot) {
    const refusal_message& m = REFUSAL_MESSAGES[verdict];
    switch (m.names) {
    case PATCH_ONLY:
        std::printf(m.text, typed_patch_name(slot));
        break;
    case PATCH_THEN_ROM:
        std::printf(m.text, typed_patch_name(slot), typed_rom_name());
        break;
    case ROM_THEN_PATCH:
        std::printf(m.text, typed_rom_name(), typed_patch_name(slot));
        break;
    }
    // Must not come back, since this function is declared [[noreturn]].
    end_program(1);
}
