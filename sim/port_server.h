#pragma once
// cd64-sim serve: the device in a folder behind a Unix-domain socket, one
// client after another, each with the device opened afresh so that edits of
// the folder between runs take effect.

#include <ostream>
#include <string>

// Returns the program's exit status. Reports on err as it goes.
int serve_ports(const std::string& dir, const std::string& socket_path, bool once,
                std::ostream& err);
