#pragma once

// The next byte of the data file to send, or EOF after "\nCould not read
// all of %s!\n" when the file turns out shorter than it measured: a byte
// that was never read is never sent.
int next_upload_byte();
