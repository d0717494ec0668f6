// A port server on a Unix-domain stream socket. Every port access is one
// 4-byte request in program order: operation ('I' read, 'O' write, 'D'
// wait), port number big-endian (0 for 'D'), then the value written, the
// milliseconds to wait, or 0 for a read. Only 'I' is answered, with one
// byte. Requests that need no answer are gathered and sent ahead of the
// next read, which keeps their order and saves a round trip per write.
// A server that takes no request or gives no answer for
// PORT_SERVER_ANSWER_TIMEOUT_MS ends the run: it has stopped, since a live
// one answers every read at once.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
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

void forget_server() {
    close(server);
    server = -1;
    pending_length = 0;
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

[[noreturn]] void server_silent() {
    forget_server();
    std::printf("\nThe port server at %s stopped answering!\n", server_path);
    end_program(1);
}

timespec deadline_from_now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += answer_timeout_ms / 1000;
    now.tv_nsec += static_cast<long>(answer_timeout_ms % 1000) * 1000000L;
    if (now.tv_nsec >= 1000000000L) {
        now.tv_sec += 1;
        now.tv_nsec -= 1000000000L;
    }
    return now;
}

// Waits until the server is ready for events (or has hung up, which the
// next call then reports). Returns false when the deadline has passed.
bool wait_for_server(short events, const timespec& deadline) {
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long left_ms = (deadline.tv_sec - now.tv_sec) * 1000LL +
                            (deadline.tv_nsec - now.tv_nsec + 999999L) / 1000000L;
        if (left_ms <= 0)
            return false;
        pollfd watch{server, events, 0};
        int ready = poll(&watch, 1, static_cast<int>(left_ms));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true;
    }
}

// Sends the gathered requests. Returns 0, ETIMEDOUT when the server has
// stopped taking them, or the error that ended the connection.
int send_all_pending() {
    timespec deadline = deadline_from_now();
    size_t sent = 0;
    while (sent < pending_length) {
        ssize_t n =
            send(server, pending + sent, pending_length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for_server(POLLOUT, deadline))
                return ETIMEDOUT;
            continue;
        }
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

int socket_open(const char* path, const uint16_t*, int) {
    server_path = path;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) {
        std::printf("\nThe port server's socket path %s is too long.\n", path);
        return 1;
    }
    std::strcpy(address.sun_path, path);
    server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::printf("\nCould not reach the port server at %s: %s.\n"
                    "Is it running? (cd64-sim serve DIR %s starts a simulated CD64 there.)\n",
                    path, std::strerror(errno), path);
        return 1;
    }
    return 0;
}

uint8_t socket_read(uint16_t port) {
    queue_request(OP_READ, port, 0);
    send_pending();
    timespec deadline = deadline_from_now();
    uint8_t value;
    for (;;) {
        if (!wait_for_server(POLLIN, deadline))
            server_silent();
        ssize_t n = recv(server, &value, 1, MSG_DONTWAIT);
        if (n == 1)
            return value;
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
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
}

const port_driver socket_port_driver = {
    .form = "socket:PATH",
    .opens_with_privilege = false,
    .open = socket_open,
    .read = socket_read,
    .write = socket_write,
    .wait = socket_wait,
    .close = socket_close,
};
