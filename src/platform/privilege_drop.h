// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program installed set-user-ID root, or with CAP_SYS_RAWIO as a file
// capability, gives that up for good once it holds its ports: afterwards it
// runs with the real user's ids and no capabilities. Checks that the drop
// took. Returns 0, or 1 after printing why it failed.
int drop_privileges_for_good();

// Whether the program runs with ids other than its user's: installed
// set-user-ID or set-group-ID.
bool running_with_another_users_ids();
