#pragma once

#include "job/link_variant.h"

// The program: banner, options, link set-up, data file, ROM job and patches,
// then the link's dialogue, and for a save the received file put in place.
// Returns the exit status, 0 or 1.
int run_job(const link_operations& link, int argc, char** argv);
