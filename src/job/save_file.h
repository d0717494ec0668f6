#pragma once
// The file of a save or dump. A failed download never destroys an existing
// regular file, and a successful one is on disk before it is reported; how
// each kind of target is written is in platform/file_replace.h.

// Opens the target for the download as job.data_file. Returns 0, or 1 after
// a message saying why it cannot be written ("\nCould not open %s!\n" for
// what a plain open would refuse).
int open_save_file(const char* target);

// After a successful download: puts the received bytes in place of the
// target, on disk. Returns 0, or 1 after "\nCould not write %s!\n" (and,
// when the bytes received could be kept, where they are). Running it again
// returns the same.
int finish_save_file();

// At exit, for a download that did not finish: an existing file keeps its
// contents, a target that did not exist is left holding the bytes received.
void settle_save_file();
