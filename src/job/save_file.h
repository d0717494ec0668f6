#pragma once
// The file of a save or dump. It is received into a temporary file beside
// the target and put in place only when the download has succeeded: a failed
// transfer leaves an existing file as it was, and a file that did not exist
// before holds the bytes that were received.

// Opens the temporary file as job.data_file. Returns 0, or 1 when the target
// cannot be written (no message).
int open_save_file(const char* target);

// After a successful download: puts the received bytes in place of the
// target. Returns 0, or 1 after "\nCould not write %s!\n".
int finish_save_file();

// At exit, for a download that did not finish: keeps an existing target,
// puts the bytes received in place of a target that did not exist.
void settle_save_file();
