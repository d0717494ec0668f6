// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/wire_transcript.h"

#include <cerrno>
#include <unistd.h>

namespace {
// Gathers transcript lines in memory and writes them to the device's file in large pieces. Each
// record call appends its fields and ends the line, which flushes once 64 KiB have gathered;
// closing writes the rest. While fd_ is -1, recording and closing do nothing.
constexpr size_t flush_size = 1 << 16;
constexpr char hex_digits[] = "0123456789ABCDEF";
} // namespace

wire_transcript::~wire_transcript() {
    close();
}

bool wire_transcript::open(const device_store& store, std::string& error) {
    std::string why;
    fd_ = store.open_output(device_file::transcript, false, why);
    if (fd_ < 0) {
        error = "cannot write " + store.dir() + "/" + why;
        return false;
    }
    // A line takes at most 3 + 3 + 20 + 1 = 27 bytes, so the last one before a flush still fits in
    // the extra 64 without a reallocation.
    buffer_.reserve(flush_size + 64);
    return true;
}

void wire_transcript::put_byte(std::optional<uint8_t> byte) {
    if (!byte) {
        buffer_.append("-- ");
        return;
    }
    // High half first: 0xA7 becomes "A7 ".
    char text[3] = {hex_digits[*byte >> 4], hex_digits[*byte & 15], ' '};
    buffer_.append(text, sizeof text);
}

void wire_transcript::put_count(uint64_t count) {
    char digits[24];
    size_t length = 0;
    // Digits come out lowest first, 405 as 5, 0, 4, and are read back from the end. The body runs
    // once even for 0, which gives "0".
    do {
        digits[length++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count);
    while (length)
        buffer_.push_back(digits[--length]);
}

void wire_transcript::end_line() {
    buffer_.push_back('\n');
    if (buffer_.size() >= flush_size)
        flush();
}

void wire_transcript::record_exchange(uint8_t sent, uint8_t answer, uint64_t data_reads) {
    if (fd_ < 0)
        return;
    put_byte(sent);
    put_byte(answer);
    put_count(data_reads);
    end_line();
}

void wire_transcript::record_cycle(std::optional<uint8_t> read, std::optional<uint8_t> written,
                                   uint64_t status_reads) {
    if (fd_ < 0)
        return;
    put_byte(read);
    put_byte(written);
    put_count(status_reads);
    end_line();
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
    // Drops what could not be written too, so a failing disk does not make the buffer grow.
    buffer_.clear();
}

void wire_transcript::close() {
    if (fd_ < 0)
        return;
    flush();
    ::close(fd_);
    fd_ = -1;
}
