// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file of a save or dump. A failed download never destroys an existing
// regular file nor creates a new one, and a successful one is on disk before
// it is reported; how each kind of target is written is in
// platform/file_replace.h.

// Opens the target for the download as job.data_file. Returns 0, or 1 after
// a message saying why it cannot be written ("\nCould not open %s!\n" for
// what a plain open would refuse, with the reason on the next line).
int open_save_file(const char* target);

// After a successful download: puts the received bytes in place of the
// target, on disk. Returns 0, or 1 after "\nCould not write %s!\n" (with
// the reason on the next line and, when the bytes received could be kept,
// where they are). Running it again returns the same.
int finish_save_file();

// At exit, for a download that did not finish: the target is as it was
// (absent, if it did not exist). Bytes that all came but failed their
// check are kept under a name of their own, and the message says where.
void settle_save_file();

// After "Done!": where a replaced file's old contents are kept (TARGET~),
// or why they could not be; nothing when they were the bytes received.
void report_previous_contents();
