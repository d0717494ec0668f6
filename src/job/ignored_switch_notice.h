#pragma once

// Switches that do nothing in this run are kept as they always were, and
// named in one notice line with why: "-s" with a command that is no save or
// dump, "-t" with anything but -loadrom (not used by this command), and every
// argument that begins with "-" after the file name of a command other than
// -loadrom, whose further arguments are its patches (after the file name).
// Each is named once, in the order typed, e.g.
//   "\nIgnored switches: -s (after the file name), -t (not used by this command)\n"
// Prints nothing when every switch counts.
void notice_ignored_switches(int argc, char** argv, int file_index);
