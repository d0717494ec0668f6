// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-sim serve's reading of port requests: one connection, served as the
// server serves it, whose client sends the input and vanishes (mid-request
// when the input is not whole requests). The device is made afresh for each
// input. An input whose waits add up to more than MAX_WAIT_MS is skipped:
// the server performs them.
//
// Properties: the connection ends as the client closed it, or as a
// violation or device failure, never idle or failed; every read before the
// end is answered with exactly one byte, and nothing else is sent; a request
// the server cannot take ends the connection, naming its bytes; a client that
// vanishes mid-request is told apart.

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz_scratch.h"
#include "pristine_device.h"
#include "sim/port_connection.h"
#include "sim/sim_device.h"

namespace {

constexpr const char* TARGET = "port requests";
constexpr unsigned MAX_WAIT_MS = 20;
constexpr size_t MAX_INPUT = 1 << 16; // within the socket's buffer, sent at once

pristine_device* device = nullptr;

struct request_model {
    size_t reads_answered = 0; // before the first request the server cannot take
    long first_bad = -1;       // its offset, or -1
};

request_model model_requests(const uint8_t* data, size_t size) {
    request_model model;
    for (size_t at = 0; at + 4 <= size; at += 4) {
        const uint8_t* r = data + at;
        bool good =
            (r[0] == 'I' && r[3] == 0) || r[0] == 'O' || (r[0] == 'D' && r[1] == 0 && r[2] == 0);
        if (!good) {
            model.first_bad = static_cast<long>(at);
            break;
        }
        model.reads_answered += r[0] == 'I';
    }
    return model;
}

unsigned waits_asked(const uint8_t* data, size_t size) {
    unsigned total = 0;
    for (size_t at = 0; at + 4 <= size; at += 4)
        if (data[at] == 'D' && data[at + 1] == 0 && data[at + 2] == 0)
            total += data[at + 3];
    return total;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    device = new pristine_device(scratch_path("device"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAX_INPUT || waits_asked(data, size) > MAX_WAIT_MS)
        return 0;
    device->restore();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        property_broken(TARGET, "no socket pair");
    int client = ends[0], server = ends[1];
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(client, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            property_broken(TARGET, "cannot send the requests");
        sent += static_cast<size_t>(n);
    }
    shutdown(client, SHUT_WR);

    connection_outcome outcome = serve_port_connection(server, device->dir(), 1);
    close(server);
    fcntl(client, F_SETFL, O_NONBLOCK);
    byte_string answers;
    uint8_t chunk[4096];
    for (ssize_t n; (n = recv(client, chunk, sizeof chunk, 0)) > 0;)
        answers.insert(answers.end(), chunk, chunk + n);
    close(client);

    request_model model = model_requests(data, size);
    using end = connection_outcome::end;
    if (outcome.how == end::idle || outcome.how == end::failed)
        property_broken(TARGET, "a client that sent its requests and closed ended as idle or "
                                "failed: " +
                                    outcome.detail);
    if (answers.size() > model.reads_answered)
        property_broken(TARGET, std::to_string(answers.size()) + " answers to " +
                                    std::to_string(model.reads_answered) + " reads");
    if (outcome.how == end::client_closed) {
        if (model.first_bad >= 0)
            property_broken(TARGET,
                            "the request at " + std::to_string(model.first_bad) + " was taken");
        if (answers.size() != model.reads_answered)
            property_broken(TARGET, "a connection the client closed answered " +
                                        std::to_string(answers.size()) + " of " +
                                        std::to_string(model.reads_answered) + " reads");
        bool cut = size % 4 != 0;
        if (cut != (outcome.detail.find("in the middle of a request") != std::string::npos))
            property_broken(TARGET, "a client that closed " +
                                        std::string(cut ? "mid-request" : "between requests") +
                                        " was told as: " + outcome.detail);
    }
    if (outcome.how != end::client_closed && outcome.detail.empty())
        property_broken(TARGET, "a connection ended without saying why");
    if (outcome.detail.find("port request ") != std::string::npos) {
        char named[40];
        const uint8_t* bad = model.first_bad >= 0 ? data + model.first_bad : nullptr;
        if (bad)
            std::snprintf(named, sizeof named, "port request %02X %02X %02X %02X", bad[0], bad[1],
                          bad[2], bad[3]);
        if (!bad || outcome.detail.find(named) == std::string::npos)
            property_broken(TARGET, "the refusal names another request than the first the "
                                    "server cannot take: " +
                                        outcome.detail);
    }
    return 0;
}
