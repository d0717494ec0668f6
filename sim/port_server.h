#pragma once
// cd64-sim serve: the device in a folder behind a Unix-domain socket, one
// client after another, each with the device opened afresh so that edits of
// the folder between runs take effect.

#include <ostream>
#include <string>

// A client that sends nothing for this long is dropped; a PC waiting for the
// device polls its status without pause, so only a stopped one is idle.
inline constexpr unsigned default_idle_seconds = 30;

// Returns the program's exit status. Reports on err as it goes. A device
// folder that cannot be used is refused before the socket is made.
int serve_ports(const std::string& dir, const std::string& socket_path, bool once,
                unsigned idle_seconds, std::ostream& err);
