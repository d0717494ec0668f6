// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A table of file calls for tests: each call is counted and passed on to
// the kernel's, but the Nth fails with a chosen errno value (as the kernel
// would fail it: a failed close still closes), and a hook may change the
// folder right after a call, as another process could.

#include <functional>
#include <string>

struct file_call_plan {
    long fail_at = 0; // the call to fail, counting from 1; 0 fails none
    int error = 0;
    long count = 0;     // calls made so far
    std::string failed; // the name of the call that failed, once one has
    // Run after each call that takes a name, with the call's and the name.
    std::function<void(const char* call, const char* name)> after;
    // Run before every call, with the call's name.
    std::function<void(const char* call)> before;
};

// Puts the plan's table in place of the kernel's until it goes away.
class planned_file_calls {
  public:
    explicit planned_file_calls(file_call_plan& plan);
    ~planned_file_calls();
    planned_file_calls(const planned_file_calls&) = delete;
    planned_file_calls& operator=(const planned_file_calls&) = delete;
};

// The descriptors this process holds.
int open_descriptor_count();
