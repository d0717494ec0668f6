// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// cd64-sim serve: the device in a folder behind a Unix-domain socket, one
// client after another, each with the device opened afresh so that edits of
// the folder between runs take effect.

#include <ostream>
#include <string>

// A client that sends nothing for this long is dropped; a PC waiting for the
// device polls its status without pause, so only a stopped one is idle.
inline constexpr unsigned default_idle_seconds = 30;

// The socket's mode unless told otherwise: the server's user alone (and
// root) may connect.
inline constexpr unsigned default_socket_mode = 0600;

struct serve_options {
    bool once = false;
    unsigned idle_seconds = default_idle_seconds;
    // The socket's permission bits. Unless they let in others (group or
    // world), a client whose user is neither the server's nor root is
    // refused, whatever the socket's mode has become since.
    unsigned socket_mode = default_socket_mode;
};

// Returns the program's exit status. Reports on err as it goes. A device
// folder that cannot be used is refused before the socket is made.
int serve_ports(const std::string& dir, const std::string& socket_path,
                const serve_options& options, std::ostream& err);
