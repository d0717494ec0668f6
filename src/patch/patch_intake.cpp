// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch/patch_intake.h"

#include "job/job_state.h"
#include "patch/aps_patch.h"
#include "patch/ips_patch.h"
#include "patch/patch_refusal.h"

// detect_patch_kind sizes its buffer by the IPS magic but tests it for APS too; a longer APS magic
// could never match.
static_assert(IPS_MAGIC_SIZE == APS_MAGIC_SIZE, "one read tells either kind");

patch_verdict judge_patch_kind(const uint8_t* bytes, size_t size, uint8_t* kind) {
    if (starts_as_ips(bytes, size))
        *kind = PATCH_IPS;
    else if (starts_as_aps(bytes, size))
        *kind = PATCH_APS;
    else
        return PATCH_NOT_A_PATCH;
    return PATCH_ACCEPTED;
}

void detect_patch_kind(int slot) {
    patch_slot& s = job.patch_slots[slot];
    uint8_t magic[IPS_MAGIC_SIZE];
    // A file shorter than the magic gives a smaller count, which both tests check before
    // comparing, so unfilled bytes are not looked at.
    size_t got = std::fread(magic, 1, sizeof magic, s.file);
    s.cursor = 0;
    patch_verdict verdict = judge_patch_kind(magic, got, &s.kind);
    if (verdict != PATCH_ACCEPTED)
        refuse_patch(verdict, slot);
}
