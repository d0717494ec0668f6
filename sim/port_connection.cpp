#include "sim/port_connection.h"

#include "sim/sim_device.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint8_t request_read = 'I';
constexpr uint8_t request_write = 'O';
constexpr uint8_t request_wait = 'D';
constexpr size_t request_size = 4;
constexpr size_t answers_flush_size = 1 << 14;

// The device reports a violation through a plain function; the server runs
// one connection at a time, so one slot holds the current one's report.
std::string* current_violation = nullptr;

void note_violation(const char* what) {
    if (current_violation && current_violation->empty())
        *current_violation = what;
}

bool send_all(int client, std::vector<uint8_t>& answers) {
    size_t done = 0;
    while (done < answers.size()) {
        ssize_t put = ::send(client, answers.data() + done, answers.size() - done, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        done += static_cast<size_t>(put);
    }
    answers.clear();
    return true;
}

void sleep_milliseconds(unsigned milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::string request_text(const uint8_t* request) {
    char text[96];
    std::snprintf(text, sizeof text, "port request %02X %02X %02X %02X", request[0], request[1],
                  request[2], request[3]);
    return text;
}

class connection {
  public:
    connection(int client, sim_device* device, const std::string& violation)
        : client_(client), device_(device), violation_(violation) {}

    connection_outcome run() {
        for (;;) {
            if (!answers_.empty() && !send_all(client_, answers_))
                return {connection_outcome::end::failed, "the client stopped reading answers"};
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
            size_t at = 0;
            for (; at + request_size <= held_; at += request_size) {
                handle(buffer_ + at);
                if (!violation_.empty()) {
                    send_all(client_, answers_);
                    return {connection_outcome::end::violation, violation_};
                }
                if (answers_.size() >= answers_flush_size && !send_all(client_, answers_))
                    return {connection_outcome::end::failed, "the client stopped reading answers"};
            }
            std::memmove(buffer_, buffer_ + at, held_ - at);
            held_ -= at;
        }
    }

  private:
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
            if (!answers_.empty())
                send_all(client_, answers_);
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
    sim_device* device_;
    const std::string& violation_;
    uint8_t buffer_[1 << 16];
    size_t held_ = 0;
    std::vector<uint8_t> answers_;
};

} // namespace

connection_outcome serve_port_connection(int client, const std::string& dir) {
    std::string violation;
    current_violation = &violation;
    std::string error;
    sim_device* device = sim_device_open(dir, note_violation, error);
    if (!device) {
        current_violation = nullptr;
        return {connection_outcome::end::failed, error};
    }
    connection_outcome outcome = connection(client, device, violation).run();
    sim_device_close(device);
    current_violation = nullptr;
    return outcome;
}
