// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Opens the job's data file by the command's direction and measures it:
// job.data_file stands at byte 0, job.data_length holds the bytes from there
// to the end (0 for a download, whose file starts empty). Returns 0, or 1
// after a message naming the file ("\nCould not open %s!\n", "(null)" for
// a missing name, then a line naming the switch that needs one;
// job/input_file.h and job/save_file.h give the others).
int open_data_file();

// A mempak image may begin with a 4160-byte header marked "123-456-STD";
// the mempak data follow it. Skips such a header. Returns 0, or 1 after a
// message for a file that has the mark but is too short for the header.
int skip_mempak_header();
