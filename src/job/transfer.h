// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One transfer between the PC and the CD64 as a call: a save or dump, a
// restore, a ROM upload or a run, over either link. cd64 and cd64-lpt are a
// reading of the command line, one call and its status; a program that
// carries out several transfers in a row makes one call for each.
//
// The call owns the job's state (job/job_state.h) for as long as it runs: it
// starts from the state of a program just started, fills it from the
// request, and leaves it so again, with every file, table and port it took
// given back. A failure anywhere inside, the device's included, ends the
// transfer and returns here: the process goes on (platform/program_end.h).
//
// A program calls start_program (platform/program_start.h) once, before its
// first transfer: the signal cleanup and standard output are set up there.
// What the transfer says goes to standard output, in the words cd64 prints,
// or to the request's message event; the progress also goes to its
// progress event. A signal that ends the
// process mid-transfer still removes the transfer's temporary file, and a
// set-user-ID install still gives its privilege up once the port is open,
// before any file is opened.

#include <cstdint>

#include "job/job_state.h"
#include "job/link_variant.h"

struct transfer_request {
    link_variant_kind link;
    uint8_t command_code;       // CMD_*; CMD_NONE is refused with "\nNo command given!\n"
    const char* data_file_name; // the file read or written; null when the command takes none
    // -loadrom's patch names after the ROM's, in order; the first
    // MAX_PATCHES are applied, the others named in a notice.
    char* const* patch_names;
    int32_t patch_name_count;
    uint8_t mempak_number; // MEMPAK_NUMBER_NONE when none was chosen
    bool slow_mode;
    bool transfer_only;
    uint32_t port_base; // the card's I/O address; the parallel port's is fixed
    const char* driver; // how to reach the ports, as CD64_IO writes it; null: CD64_IO's
    // The command line as typed, for the notice that names the switches
    // this transfer ignores; none (0, null) for a caller without one.
    int typed_count;
    char** typed;
    int file_index; // where the file name stands in typed
    transfer_events events;
};

// Where a transfer stopped: the step that failed.
enum transfer_failure : uint8_t {
    TRANSFER_SUCCEEDED = 0,
    TRANSFER_FAILED_REQUEST,   // the request names no command
    TRANSFER_FAILED_PORT,      // the ports could not be reached or set up
    TRANSFER_FAILED_DATA_FILE, // the data file: opened, measured, or too large for the memory
    TRANSFER_FAILED_PATCHES,   // the ROM or a patch refused before the upload
    TRANSFER_FAILED_DEVICE,    // the conversation with the CD64
    TRANSFER_FAILED_SAVE,      // a received save could not be put in place
};

struct transfer_result {
    int status; // the exit status cd64 gives: 0, or 1 (a simulated device's own on its fault)
    transfer_failure failure;
};

// Carries out one transfer. Never ends the process.
transfer_result cd64_transfer(const transfer_request& request);

// The words of a failure, for a caller that reports one of its own.
const char* transfer_failure_name(transfer_failure failure);
