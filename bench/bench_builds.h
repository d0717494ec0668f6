// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The builds of the tool the upload benchmarks measure, each with the port
// that answers it at once and the bare loop of its port accesses. A build
// for another link is one more row in bench_builds.cpp: its variant, its
// benchmark port, and a loop making the accesses its link routines make.

#include <cstdint>

#include "job/link_variant.h"
#include "platform/port_driver.h"

struct bench_build {
    const char* name; // as the benchmarks and the table name it
    const link_operations* link;
    const port_driver* port;
    // Gains access to the link's ports through port_access_open, as its set-up does.
    void (*open_ports)();
    // Exactly the port accesses, through port_read and port_write, that a
    // -loadrom of byte_count bytes makes with this build's link against its
    // benchmark port, and nothing else.
    void (*port_loop)(uint64_t byte_count);
};

extern const bench_build BENCH_BUILDS[];
extern const int BENCH_BUILD_COUNT;

// Null for a name no row has.
const bench_build* bench_build_named(const char* name);
