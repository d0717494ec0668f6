// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/port_server.h"

#include "sim/port_connection.h"
#include "sim/sim_device.h"
#include "sim/unix_listener.h"

#include <csignal>
#include <cstring>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What the server made at its path, for the signal handler: a server
// stopped by SIGINT or SIGTERM removes its socket and lock (while they are
// still its own), then ends as the signal ends a program. A session cut
// short leaves the device's files whole (each is replaced by a rename).
listener_files files_to_remove;

void remove_socket_and_end(int number) {
    remove_listener_files(files_to_remove);
    std::signal(number, SIG_DFL);
    std::raise(number);
}

void remove_socket_when_stopped(const listener_files& files) {
    files_to_remove = files;
    struct sigaction action {};
    action.sa_handler = remove_socket_and_end;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM})
        sigaction(number, &action, nullptr);
}

// The socket's mode keeps others out; the peer's credentials make sure of
// it, whatever the mode of the socket's file has become.
bool may_connect(int client, unsigned socket_mode, unsigned& peer) {
    if (!unix_listener::peer_user(client, peer))
        return false;
    return peer == ::geteuid() || peer == 0 || (socket_mode & 077) != 0;
}

} // namespace

int serve_ports(const std::string& dir, const std::string& socket_path,
                const serve_options& options, std::ostream& err) {
    const bool once = options.once;
    std::string error;
    if (!sim_device_folder_usable(dir, error)) {
        err << "cd64-sim: " << error << "\n";
        return 1;
    }
    // A client that goes away must end its connection, not the server.
    std::signal(SIGPIPE, SIG_IGN);
    unix_listener listener;
    if (!listener.listen(socket_path, options.socket_mode, error)) {
        err << "cd64-sim: " << error << "\n";
        return 1;
    }
    remove_socket_when_stopped(listener.files());
    err << "serving " << dir << " on " << socket_path << std::endl;
    for (unsigned number = 1;; ++number) {
        int client = listener.accept(error);
        if (client < 0) {
            err << "cd64-sim: " << error << "\n";
            return 1;
        }
        err << "connection " << number << ": opened" << std::endl;
        unsigned peer = 0;
        if (!may_connect(client, options.socket_mode, peer)) {
            ::close(client);
            err << "connection " << number << ": refused: user " << peer
                << " is neither the server's user nor root (--mode lets others in)" << std::endl;
            continue;
        }
        connection_outcome outcome = serve_port_connection(client, dir, options.idle_seconds);
        ::close(client);
        switch (outcome.how) {
        case connection_outcome::end::client_closed:
            err << "connection " << number << ": closed by the client";
            if (!outcome.detail.empty())
                err << " (" << outcome.detail << ")";
            err << std::endl;
            break;
        case connection_outcome::end::violation:
            err << "connection " << number << ": violation: " << outcome.detail
                << "; connection closed" << std::endl;
            break;
        case connection_outcome::end::device_failed:
            err << "connection " << number << ": device failure: " << outcome.detail
                << "; connection closed" << std::endl;
            break;
        case connection_outcome::end::idle:
            err << "connection " << number << ": " << outcome.detail << "; dropped" << std::endl;
            break;
        case connection_outcome::end::failed:
            err << "connection " << number << ": " << outcome.detail << "; connection closed"
                << std::endl;
            if (once)
                return 1;
            break;
        }
        if (once && outcome.heard_from_client)
            return 0;
    }
}
