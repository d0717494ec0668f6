// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File systems the kernel makes up as they are read (/proc, /sys, ...):
// their files claim a length of 0 or of a page, whatever they hold, and
// keep nothing written to them as a file would.

// Whether the open descriptor fd is on one of them.
bool on_pseudo_file_system(int fd);
