// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/port_front.h"

// dead_ is set before the log and the handler are called, so a failure raised from within either
// is ignored.
void port_front::fail(sim_failure kind, const std::string& what) {
    if (dead_)
        return;
    dead_ = true;
    context_.log.write(
        (kind == sim_failure::unexpected_access ? "violation: " : "device failure: ") + what);
    if (on_failure_)
        on_failure_(handler_context_, kind, what.c_str());
}
