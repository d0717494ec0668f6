#pragma once

// Carries out the job's command with the CD64 over the card: handshake,
// header, acceptance, data, checksum, verdict. Returns 0 on success, 1 on
// failure. For a ROM job, and when the card times out, it does not return.
int card_dialogue();
