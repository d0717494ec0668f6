// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// man as a user at an 80-column terminal runs it, whatever the environment
// of the test run says about pagers, formatting or man's own options.

#include <string>
#include <vector>

#include "test_support.h"

program_result run_man(const std::vector<std::string>& args, const std::string& locale = "C");
