// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// wire.log: one line per byte that moved, in the form of the link.
//
//   card, one line per exchange:   "SS AA N"  the byte the PC sent, the
//     device's answer (two upper-case hex digits each) and how many times
//     the PC read the data port for it (decimal);
//   parallel port, one per cycle:  "RR WW N"  the byte the PC read from the
//     data lines and the byte it wrote before the strobe ("--" for none),
//     and how many status reads the PC made before the cycle began.
//
// Buffered: a ROM is millions of lines.

#include "sim/device_store.h"

#include <cstdint>
#include <optional>
#include <string>

class wire_transcript {
  public:
    wire_transcript() = default;
    ~wire_transcript();
    wire_transcript(const wire_transcript&) = delete;
    wire_transcript& operator=(const wire_transcript&) = delete;

    // Starts a fresh transcript in the device's folder, emptying an older one.
    bool open(const device_store& store, std::string& error);
    void record_exchange(uint8_t sent, uint8_t answer, uint64_t data_reads);
    void record_cycle(std::optional<uint8_t> read, std::optional<uint8_t> written,
                      uint64_t status_reads);
    void close();

  private:
    void put_byte(std::optional<uint8_t> byte);
    void put_count(uint64_t count);
    void end_line();
    void flush();

    int fd_ = -1;
    std::string buffer_;
};
