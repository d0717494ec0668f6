// SPDX-License-Identifier: GPL-3.0-or-later
#include "in_process_end.h"

#include "job/job_state.h"
#include "job/link_variant.h"
#include "job/run_job.h"
#include "platform/port_io.h"

// Builds a main-style argument vector, program name first, and hands it to run_job.
int run_build_in_process(const link_operations& link, const std::vector<std::string>& args) {
    std::vector<std::string> strings{link.program_name};
    strings.insert(strings.end(), args.begin(), args.end());
    // Pointers are taken only once strings is complete, since growing it would move them. The
    // closing null is not counted.
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return run_job(link, static_cast<int>(strings.size()), argv.data());
}
