#pragma once
// wire.log: one line per exchange, "SS AA N" = the byte the PC sent, the
// device's answer (two upper-case hex digits each) and how many times the PC
// read the data port for it (decimal). Buffered: a ROM is millions of lines.

#include <cstdint>
#include <string>

class wire_transcript {
  public:
    wire_transcript() = default;
    ~wire_transcript();
    wire_transcript(const wire_transcript&) = delete;
    wire_transcript& operator=(const wire_transcript&) = delete;

    // Starts a fresh transcript at path, replacing an older one.
    bool open(const std::string& path, std::string& error);
    void record(uint8_t sent, uint8_t answer, uint64_t data_reads);
    void close();

  private:
    void flush();

    int fd_ = -1;
    std::string buffer_;
};
