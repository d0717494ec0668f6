// SPDX-License-Identifier: GPL-3.0-or-later
// A port server on a Unix-domain stream socket, in the protocol of
// docs/port-server.md: one 4-byte request per port access, only reads
// answered. Requests that need no answer are gathered and sent ahead of the
// next read, which keeps their order and saves a round trip per write.
// A server that takes no request or gives no answer for
// PORT_SERVER_ANSWER_TIMEOUT_MS ends the run: it has stopped, since a live
// one answers every read at once. So does one whose queue of connections
// stays full as long: the connect is tried again after short pauses, never
// left to block. A server that never answered at all is told apart, and
// while its first answer is awaited the dialogue is told every second
// (port_waiting), so that the wait is named as a silent CD64's is.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/port_driver.h"
#include "platform/port_io.h"
#include "platform/socket_port_timeout.h"

namespace {

constexpr uint8_t OP_READ = 'I';
constexpr uint8_t OP_WRITE = 'O';
constexpr uint8_t OP_WAIT = 'D';

int server = -1;
const char* server_path = "";
uint8_t pending[4096];
size_t pending_length = 0;

unsigned answer_timeout_ms = PORT_SERVER_ANSWER_TIMEOUT_MS;
unsigned long long queued_wait_ms = 0; // in the waits sent since the last answer

void forget_server() {
    close(server);
    server = -1;
    pending_length = 0;
    queued_wait_ms = 0;
}

[[noreturn]] void server_lost(const char* what, int error) {
    forget_server();
    if (error)
        std::printf("\nThe port server at %s went away (%s: %s)!\n", server_path, what,
                    std::strerror(error));
    else
        std::printf("\nThe port server at %s went away (%s)!\n", server_path, what);
    end_program(1);
}

void say_server_silent() {
    std::printf("\nThe port server at %s stopped answering!\n", server_path);
}

// Whether the server has answered a read on this connection yet: one that
// took the connection and never said a word is told apart from one that
// stopped mid-run.
bool answered_once = false;

[[noreturn]] void server_never_answered() {
    forget_server();
    std::printf("\nThe port server at %s never answered!\n", server_path);
    end_program(1);
}

[[noreturn]] void server_silent() {
    forget_server();
    say_server_silent();
    end_program(1);
}

// The kernel keeps the wait: a receive or send that gets nowhere for the
// whole time fails with EAGAIN, and no clock is read per access. Waits the
// server was asked to perform before answering are added to it.
void apply_answer_timeout(unsigned long long waited_ms = 0) {
    unsigned long long milliseconds = answer_timeout_ms + waited_ms;
    if (milliseconds == 0)
        milliseconds = 1; // 0 would mean no limit at all
    timeval limit{static_cast<time_t>(milliseconds / 1000),
                  static_cast<suseconds_t>(milliseconds % 1000) * 1000};
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(server, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Sends the gathered requests. Returns 0, ETIMEDOUT when the server has
// stopped taking them, or the error that ended the connection.
int send_all_pending() {
    size_t sent = 0;
    while (sent < pending_length) {
        ssize_t n = send(server, pending + sent, pending_length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ETIMEDOUT;
        if (n <= 0)
            return n < 0 ? errno : EPIPE;
        sent += static_cast<size_t>(n);
    }
    pending_length = 0;
    return 0;
}

void send_pending() {
    int error = send_all_pending();
    if (error == ETIMEDOUT)
        server_silent();
    if (error)
        server_lost("sending", error);
}

void queue_request(uint8_t op, uint16_t port, uint8_t value) {
    if (pending_length + 4 > sizeof pending)
        send_pending();
    uint8_t* r = pending + pending_length;
    r[0] = op;
    r[1] = static_cast<uint8_t>(port >> 8);
    r[2] = static_cast<uint8_t>(port);
    r[3] = value;
    pending_length += 4;
}

// Between tries of a connect the server's full queue refused.
constexpr unsigned CONNECT_PAUSE_MS = 5;

unsigned long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000 +
           static_cast<unsigned long long>(now.tv_nsec) / 1000000;
}

// A Unix-domain connect completes at once or, when the server's queue of
// connections is full, fails with EAGAIN on a non-blocking socket. Returns
// 0 once connected, ETIMEDOUT when the queue stayed full for the whole wait
// for an answer, or the error that refused the connection.
int connect_to_server(const sockaddr_un& address) {
    unsigned long long given_up_at = monotonic_ms() + answer_timeout_ms;
    for (;;) {
        if (connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return errno;
        if (monotonic_ms() >= given_up_at)
            return ETIMEDOUT;
        sleep_milliseconds(CONNECT_PAUSE_MS);
    }
    int flags = fcntl(server, F_GETFL);
    return flags < 0 || fcntl(server, F_SETFL, flags & ~O_NONBLOCK) != 0 ? errno : 0;
}

int socket_open(const char* path, const port_claim*, int) {
    server_path = path;
    answered_once = false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) {
        std::printf("\nThe port server's socket path %s is too long.\n", path);
        return 1;
    }
    std::strcpy(address.sun_path, path);
    server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int error = server < 0 ? errno : connect_to_server(address);
    if (error == ETIMEDOUT) {
        say_server_silent();
        return 1;
    }
    if (error) {
        std::printf("\nCould not reach the port server at %s: %s.\n"
                    "Is it running? (cd64-sim serve DIR %s starts a simulated CD64 there.)\n",
                    path, std::strerror(error), path);
        return 1;
    }
    apply_answer_timeout();
    return 0;
}

// Between the notices of a first answer that does not come.
constexpr unsigned FIRST_ANSWER_SLICE_MS = 1000;

// The first answer is waited for in slices, the dialogue told after each
// (port_waiting), so that a server that says nothing is named as a device
// that does not answer is, before the wait runs out.
void wait_for_the_first_answer(unsigned long long waited_ms) {
    unsigned long long limit = answer_timeout_ms + waited_ms;
    unsigned long long started = monotonic_ms();
    for (;;) {
        unsigned long long spent = monotonic_ms() - started;
        if (spent >= limit)
            server_never_answered();
        unsigned long long left = limit - spent;
        pollfd ready = {server, POLLIN, 0};
        int polled =
            poll(&ready, 1,
                 static_cast<int>(left < FIRST_ANSWER_SLICE_MS ? left : FIRST_ANSWER_SLICE_MS));
        if (polled > 0)
            return;
        if (polled < 0 && errno != EINTR)
            server_lost("receiving", errno);
        if (polled == 0)
            port_waiting();
    }
}

uint8_t socket_read(uint16_t port) {
    queue_request(OP_READ, port, 0);
    send_pending();
    unsigned long long waited_ms = queued_wait_ms;
    queued_wait_ms = 0;
    if (!answered_once) {
        wait_for_the_first_answer(waited_ms);
        waited_ms = 0;
    }
    if (waited_ms)
        apply_answer_timeout(waited_ms);
    uint8_t value;
    for (;;) {
        ssize_t n = recv(server, &value, 1, 0);
        if (n == 1) {
            if (waited_ms)
                apply_answer_timeout();
            answered_once = true;
            return value;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            server_silent();
        if (n < 0 && errno == EINTR)
            continue;
        server_lost(n == 0 ? "it closed the connection" : "receiving", n == 0 ? 0 : errno);
    }
}

void socket_write(uint16_t port, uint8_t value) {
    queue_request(OP_WRITE, port, value);
}

// The server performs the wait itself; longer waits go as several requests.
void socket_wait(unsigned milliseconds) {
    while (milliseconds > 0) {
        unsigned part = milliseconds > 255 ? 255 : milliseconds;
        queue_request(OP_WAIT, 0, static_cast<uint8_t>(part));
        queued_wait_ms += part;
        milliseconds -= part;
    }
}

void socket_close() {
    if (server < 0)
        return;
    // Whatever was written last still has to reach the device; a server that
    // is gone by now can no longer change the outcome of the run.
    send_all_pending();
    close(server);
    server = -1;
}

} // namespace

void set_port_server_answer_timeout(unsigned milliseconds) {
    answer_timeout_ms = milliseconds;
    if (server >= 0)
        apply_answer_timeout();
}

const port_driver socket_port_driver = {
    .prefix = "socket",
    .argument = ARGUMENT_REQUIRED,
    .form = "socket:PATH",
    .help = "a port server on the Unix-domain socket PATH",
    .reaches_hardware = false,
    .opens_with_privilege = false,
    .open = socket_open,
    .read = socket_read,
    .write = socket_write,
    .wait = socket_wait,
    .close = socket_close,
};
