// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/port_connection.h"

#include "sim/sim_device.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint8_t request_read = 'I';
constexpr uint8_t request_write = 'O';
constexpr uint8_t request_wait = 'D';
constexpr size_t request_size = 4;
constexpr size_t answers_flush_size = 1 << 14;

// What ended the session, as the device reported it.
struct session_failure {
    // Means something only once what is filled in; an empty what stands for no failure so far.
    sim_failure kind = sim_failure::unexpected_access;
    std::string what;
};

// The handler the device is opened with; context is the connection's failure_. The first report is
// kept and later ones are dropped, so the outcome names the cause and not what followed from it.
void note_failure(void* context, sim_failure kind, const char* what) {
    auto* failure = static_cast<session_failure*>(context);
    if (failure->what.empty()) {
        failure->kind = kind;
        failure->what = what;
    }
}

// How a send of the answers ended.
enum class sent { all, stalled, broken };

// The answers go out without blocking: a client that reads none of them for
// idle_seconds would otherwise hold the server, and every client after it,
// for good. A client that reads slowly but reads is waited for.
sent send_all(int client, std::vector<uint8_t>& answers, unsigned idle_seconds) {
    size_t done = 0;
    while (done < answers.size()) {
        // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE, and MSG_DONTWAIT
        // leaves the waiting to the poll below, which has a limit.
        ssize_t put = ::send(client, answers.data() + done, answers.size() - done,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready = {client, POLLOUT, 0};
            // The limit starts afresh each time the socket is full, so it bounds one stall and not
            // the whole send.
            int polled = ::poll(&ready, 1, static_cast<int>(idle_seconds * 1000));
            if (polled == 0)
                return sent::stalled;
            if (polled < 0 && errno != EINTR)
                return sent::broken;
            continue;
        }
        if (put < 0)
            return sent::broken;
        done += static_cast<size_t>(put);
    }
    // Reached only when everything went out. After a stall or an error the vector still holds
    // bytes already sent, so the caller has to end the session and not send it again.
    answers.clear();
    return sent::all;
}

void sleep_milliseconds(unsigned milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time remaining into left, so a signal neither shortens the wait nor
    // starts it over.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::string request_text(const uint8_t* request) {
    char text[96];
    std::snprintf(text, sizeof text, "port request %02X %02X %02X %02X", request[0], request[1],
                  request[2], request[3]);
    return text;
}

// One client's session. serve() gathers bytes into whole requests, handle() carries each out on
// the device, and the answers collect in answers_ until a flush. The client's descriptor stays the
// caller's to close.
class connection {
  public:
    connection(int client, const std::string& dir, unsigned idle_seconds)
        : client_(client), dir_(dir), idle_seconds_(idle_seconds) {}
    // The device holds a pointer to failure_, which is still alive here because members are
    // destroyed after this body. device_ is null if no whole request came, which sim_device_close
    // accepts.
    ~connection() { sim_device_close(device_); }
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    connection_outcome run() {
        connection_outcome outcome = serve();
        outcome.heard_from_client = heard_from_client_;
        return outcome;
    }

  private:
    // Sends what is gathered. False with unanswered_ set when the client
    // cannot be answered.
    bool send_answers() {
        switch (send_all(client_, answers_, idle_seconds_)) {
        case sent::all:
            return true;
        case sent::stalled:
            unanswered_ = {connection_outcome::end::idle,
                           "the client read no answer for " + std::to_string(idle_seconds_) + " s"};
            sim_device_note(device_, "port server: the client read none of the device's answers "
                                     "for " +
                                         std::to_string(idle_seconds_) + " s; connection dropped");
            return false;
        case sent::broken:
            unanswered_ = {connection_outcome::end::failed, "the client stopped reading answers"};
            return false;
        }
        return false;
    }

    connection_outcome serve() {
        for (;;) {
            // Answers go out before the wait for more requests: a client that needs them before it
            // sends again would otherwise sit idle until it was dropped.
            if (!answers_.empty() && !send_answers())
                return *unanswered_;
            pollfd ready = {client_, POLLIN, 0};
            int polled = ::poll(&ready, 1, static_cast<int>(idle_seconds_ * 1000));
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled == 0)
                return {connection_outcome::end::idle,
                        "the client sent nothing for " + std::to_string(idle_seconds_) + " s"};
            // At most 3 bytes are held over from the last round, so there is always room to read;
            // with none, read would return 0 and look like a closed client.
            ssize_t got = ::read(client_, buffer_ + held_, sizeof buffer_ - held_);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return {connection_outcome::end::failed,
                        std::string("reading requests: ") + std::strerror(errno)};
            if (got == 0)
                return {connection_outcome::end::client_closed,
                        held_ ? "the client closed in the middle of a request" : ""};
            held_ += static_cast<size_t>(got);
            heard_from_client_ = true;
            size_t at = 0;
            // Takes whole requests only: of 10 bytes held, two requests are handled and the last 2
            // bytes move to the front to wait for the rest.
            for (; at + request_size <= held_; at += request_size) {
                // The device is opened by the first whole request, whatever its operation. A first
                // 'D' has port 0, which selects the card's link.
                if (!device_ && !open_device(buffer_ + at))
                    return {connection_outcome::end::failed, open_error_};
                handle(buffer_ + at);
                if (unanswered_)
                    return *unanswered_;
                if (!failure_.what.empty()) {
                    // Answers gathered up to the failure still go to the client. The result is
                    // ignored because the session ends with the device's failure either way.
                    send_all(client_, answers_, idle_seconds_);
                    return {failure_.kind == sim_failure::unexpected_access
                                ? connection_outcome::end::violation
                                : connection_outcome::end::device_failed,
                            failure_.what};
                }
                // A full buffer is 65536 / 4 = 16384 requests, each adding at most one answer, so
                // answers_ stays within 16 KiB.
                if (answers_.size() >= answers_flush_size && !send_answers())
                    return *unanswered_;
            }
            std::memmove(buffer_, buffer_ + at, held_ - at);
            held_ -= at;
        }
    }

    bool open_device(const uint8_t* first_request) {
        // The port comes high byte first: 03 78 is 0x378.
        uint16_t port = static_cast<uint16_t>(first_request[1] << 8 | first_request[2]);
        device_ =
            sim_device_open(dir_, sim_link_of_port(port), note_failure, &failure_, open_error_);
        return device_ != nullptr;
    }

    // Returns nothing: a device failure arrives in failure_ through note_failure, and a failed
    // send in unanswered_; serve() checks both after each request. A break leads to the failure at
    // the end, for a byte that must be 0 and is not.
    void handle(const uint8_t* request) {
        uint16_t port = static_cast<uint16_t>(request[1] << 8 | request[2]);
        switch (request[0]) {
        case request_read:
            if (request[3] != 0)
                break;
            answers_.push_back(sim_device_read_port(device_, port));
            return;
        case request_write:
            sim_device_write_port(device_, port, request[3]);
            return;
        case request_wait:
            if (port != 0)
                break;
            // Sent before the sleep, so that the client has the answers to its earlier reads now
            // and not after the delay.
            if (!answers_.empty() && !send_answers())
                return;
            sleep_milliseconds(request[3]);
            sim_device_wait(device_, request[3]);
            return;
        default:
            sim_device_fail(device_, request_text(request) + ": unknown operation (expected 'I', "
                                                             "'O' or 'D')");
            return;
        }
        sim_device_fail(device_, request_text(request) + ": byte " +
                                     (request[0] == request_read ? "3 of 'I'" : "1-2 of 'D'") +
                                     " must be 0");
    }

    int client_;
    // A reference: the caller's string must outlive the connection.
    const std::string& dir_;
    unsigned idle_seconds_;
    sim_device* device_ = nullptr;
    std::string open_error_;
    session_failure failure_;
    uint8_t buffer_[1 << 16];
    // Bytes at the front of buffer_ not yet handled.
    size_t held_ = 0;
    bool heard_from_client_ = false;
    std::vector<uint8_t> answers_;
    // Why the client could not be answered, once it could not.
    std::optional<connection_outcome> unanswered_;
};

} // namespace

connection_outcome serve_port_connection(int client, const std::string& dir,
                                         unsigned idle_seconds) {
    // Large: one request buffer of 64 KiB.
    auto session = std::make_unique<connection>(client, dir, idle_seconds);
    return session->run();
}
