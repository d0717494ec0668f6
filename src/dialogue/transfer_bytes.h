// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data phase's bytes between the data file and a link, the same on
// every link but for the routine that moves each byte.

#include <cstdint>

// Sends the job.data_length bytes of the data file with send, adding each
// to *sum. Returns 0, or 1 after a message when the file turns out shorter
// than it measured (no byte that was not read is sent).
int send_upload_bytes(void (*send)(uint8_t), uint32_t* sum);

// A download byte received at index: written to the data file, added to
// *sum, and the progress line shown where the command has one.
void store_download_byte(uint8_t byte, int32_t index, bool shows_progress, uint32_t* sum);
