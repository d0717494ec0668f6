// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "job/link_variant.h"

// The program: --help and --version, the banner, the options read into a
// transfer's request, and the transfer (job/transfer.h). Returns the exit
// status, 0 or 1.
int run_job(const link_operations& link, int argc, char** argv);
