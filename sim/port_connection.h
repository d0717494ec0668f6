// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One client of the port server, speaking port requests (docs/port-server.md)
// to a device opened for it. The device's front end is the link of the first port the client
// touches: a parallel port's register (0x378-0x37A, 0x77A), or else the card's.

#include <string>

struct connection_outcome {
    enum class end { client_closed, violation, device_failed, idle, failed } how;
    std::string detail;
    // Whether the client sent a byte at all: one that connects and closes
    // (another server asking whether this one is alive) had no session.
    bool heard_from_client = false;
};

// Serves the client until it closes, breaks the protocol, or sends nothing
// for idle_seconds (a client that stopped must not keep later ones waiting).
connection_outcome serve_port_connection(int client, const std::string& dir, unsigned idle_seconds);
