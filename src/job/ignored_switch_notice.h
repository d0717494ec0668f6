// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Switches that do nothing in this run are kept as they always were, and
// named in one notice line with why: "-s" or "-t" before the file with a
// command whose row in the command table says it does not use it (not used
// by this command); a command switch before the file that a later one
// replaced (another command follows), but not one that repeats the command
// that runs, nor the numbered mempak switch whose number that command sends;
// and every word after the file name of a command that takes no patches
// (after the file name). Each is named once, in the order typed, e.g.
//   "\nIgnored switches: -s (after the file name), -t (not used by this command)\n"
// Prints nothing when every switch counts.
void notice_ignored_switches(int argc, char** argv, int file_index);
