// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The exit handler: closes the data file (settling a save's file), then the
// patch files, freeing their tables. Runs once, at the end of the program.
void release_resources();
