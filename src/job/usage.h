// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The 19 lines printed when the program is started without arguments.
void print_usage();
