#include "sim/wire_transcript.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr size_t flush_size = 1 << 16;
constexpr char hex_digits[] = "0123456789ABCDEF";
} // namespace

wire_transcript::~wire_transcript() {
    close();
}

bool wire_transcript::open(const std::string& path, std::string& error) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    buffer_.reserve(flush_size + 64);
    return true;
}

void wire_transcript::record(uint8_t sent, uint8_t answer, uint64_t data_reads) {
    if (fd_ < 0)
        return;
    char line[32];
    size_t at = 0;
    line[at++] = hex_digits[sent >> 4];
    line[at++] = hex_digits[sent & 15];
    line[at++] = ' ';
    line[at++] = hex_digits[answer >> 4];
    line[at++] = hex_digits[answer & 15];
    line[at++] = ' ';
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + data_reads % 10);
        data_reads /= 10;
    } while (data_reads);
    while (count)
        line[at++] = digits[--count];
    line[at++] = '\n';
    buffer_.append(line, at);
    if (buffer_.size() >= flush_size)
        flush();
}

void wire_transcript::flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            break; // a full disk costs the transcript, not the session
        done += static_cast<size_t>(put);
    }
    buffer_.clear();
}

void wire_transcript::close() {
    if (fd_ < 0)
        return;
    flush();
    ::close(fd_);
    fd_ = -1;
}
