// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long the socket driver waits for the port server to answer a read or
// to take requests. A live server answers every read at once, the device's
// busy status included (the link's own bounded polling waits out a slow
// device), so only a server that has stopped ever reaches this.
constexpr unsigned PORT_SERVER_ANSWER_TIMEOUT_MS = 30000;

// For tests: a shorter wait, so that the end of a silent server is seen
// without waiting 30 s. Takes effect from the next read or send.
void set_port_server_answer_timeout(unsigned milliseconds);
