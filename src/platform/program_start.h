// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The first thing the program does, before it opens anything:
// - standard input, output and error that were handed over closed are opened
//   on /dev/null, so that no file the program opens later takes one of their
//   numbers (messages would land in a user's dump, or in a port server);
// - standard output is line-buffered, so that every message is out in full
//   before the program goes on to wait on the device, and none is lost when
//   a signal ends the run (the messages of a pipe or a file included);
// - SIGXFSZ is ignored, so a file-size limit (ulimit -f) makes a write fail
//   and be reported instead of killing the program;
// - the signal cleanup of signal_cleanup.h is installed.
// Without /dev/null to stand in, it says so where it can and ends the
// program with status 1.
void start_program();
