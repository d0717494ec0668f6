// SPDX-License-Identifier: GPL-3.0-or-later
// The socket driver's reading of a port server's answers: a server that
// answers with the input's bytes, too few, too many, then closes or falls
// silent. The driver is opened on a socket the target listens on, and the
// accesses it makes are the input's.
//
// An input: byte 0 bits 0-5 are how many accesses follow (each one byte:
// bits 0-1 read, write, wait or read; a read's or write's port is 0x310 plus
// bits 2-3, a write's value the whole byte, a wait's milliseconds bits 2-7),
// bit 6 a server that falls silent instead of closing; the rest is what the
// server answers. The driver's wait for an answer is cut to ANSWER_WAIT_MS.
//
// Properties: every read returns the next answer, in order; a read with no
// answer left ends the run with status 1 and the message for a server that
// went away, stopped answering or never answered, never earlier; the server receives
// exactly the requests of the accesses made, byte by byte, in order.

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "fuzz_scratch.h"
#include "in_process_end.h"
#include "platform/port_driver.h"
#include "platform/socket_port_timeout.h"

namespace {

constexpr const char* TARGET = "port answers";
constexpr unsigned ANSWER_WAIT_MS = 2;
constexpr unsigned MAX_WAIT_MS = 20;

std::string socket_path;
int listener = -1;

const port_claim claims[] = {{0x310, PORT_ROLE_DATA}, {0x312, PORT_ROLE_STATUS}};

void add_request(byte_string& requests, uint8_t op, uint16_t port, uint8_t value) {
    requests.insert(requests.end(),
                    {op, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), value});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    socket_path = scratch_path("ports");
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        listen(listener, 1) != 0)
        property_broken(TARGET, "cannot listen on " + socket_path);
    set_port_server_answer_timeout(ANSWER_WAIT_MS);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    size_t count = data[0] & 0x3F;
    bool silent = data[0] & 0x40;
    if (size < 1 + count)
        return 0;
    const uint8_t* ops = data + 1;
    const uint8_t* answers = ops + count;
    size_t answer_count = size - 1 - count;
    unsigned waits = 0;
    for (size_t i = 0; i < count; ++i)
        waits += (ops[i] & 3) == 2 ? ops[i] >> 2 : 0;
    if (waits > MAX_WAIT_MS)
        return 0;

    begin_capturing_output();
    const port_driver& driver = socket_port_driver;
    if (driver.open(socket_path.c_str(), claims, 2) != 0)
        property_broken(TARGET,
                        "the driver could not reach the listening socket: " + captured_output());
    int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (server < 0 ||
        send(server, answers, answer_count, MSG_NOSIGNAL) != static_cast<ssize_t>(answer_count))
        property_broken(TARGET, "the server end could not take the connection");
    if (!silent)
        shutdown(server, SHUT_WR);

    byte_string expected_requests;
    size_t reads = 0;
    bool ended_early = false;
    int status = run_to_program_end([&] {
        for (size_t i = 0; i < count; ++i) {
            uint16_t port = static_cast<uint16_t>(0x310 + ((ops[i] >> 2) & 3));
            switch (ops[i] & 3) {
            case 0:
            case 3: {
                add_request(expected_requests, 'I', port, 0);
                uint8_t value = driver.read(port);
                if (reads >= answer_count || value != answers[reads])
                    property_broken(TARGET, "read " + std::to_string(reads) +
                                                " did not return the server's answer");
                ++reads;
                break;
            }
            case 1:
                add_request(expected_requests, 'O', port, ops[i]);
                driver.write(port, ops[i]);
                break;
            case 2:
                if (ops[i] >> 2)
                    add_request(expected_requests, 'D', 0, static_cast<uint8_t>(ops[i] >> 2));
                driver.wait(ops[i] >> 2);
                break;
            }
        }
        driver.close();
        end_program(0);
    });
    ended_early = status != 0;
    driver.close();
    std::string output = captured_output();

    if (ended_early) {
        std::string went = "\nThe port server at " + socket_path + " went away (";
        // A server silent from the start never answered; one that answered
        // and fell silent stopped.
        std::string stopped = "\nThe port server at " + socket_path +
                              (reads == 0 ? " never answered!\n" : " stopped answering!\n");
        if (status != 1 || reads != answer_count ||
            (silent ? output != stopped : output.rfind(went, 0) != 0))
            property_broken(TARGET, "after " + std::to_string(reads) + " of " +
                                        std::to_string(answer_count) +
                                        " answers the run ended with status " +
                                        std::to_string(status) + ": " + output);
    } else if (!output.empty()) {
        property_broken(TARGET, "a run whose reads were all answered printed: " + output);
    }

    shutdown(server, SHUT_WR);
    byte_string requests;
    uint8_t chunk[4096];
    for (ssize_t n; (n = recv(server, chunk, sizeof chunk, 0)) > 0;)
        requests.insert(requests.end(), chunk, chunk + n);
    close(server);
    if (requests != expected_requests)
        property_broken(TARGET, "the server received " + std::to_string(requests.size()) +
                                    " bytes of requests, not the " +
                                    std::to_string(expected_requests.size()) +
                                    " of the accesses made");
    return 0;
}
