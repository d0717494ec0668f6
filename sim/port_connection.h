#pragma once
// One client of the port server, speaking port requests to a device opened
// for it. Every port access is a 4-byte request, in program order:
//   'I' port-high port-low 0      read a port; answered with one byte
//   'O' port-high port-low value  write a port; no answer
//   'D' 0 0 milliseconds          wait; no answer, later requests wait too

#include <string>

struct connection_outcome {
    enum class end { client_closed, violation, failed } how;
    std::string detail;
};

connection_outcome serve_port_connection(int client, const std::string& dir);
