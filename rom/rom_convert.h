// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// convert: an image written in another byte order, and with --trim without
// an overdump's tail, through the same safe save as a download.

#include "rom/rom_command_line.h"

#include <ostream>

int convert_image(const rom_request& request, std::ostream& out, std::ostream& err);
