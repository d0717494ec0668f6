#pragma once
// A simulated CD64 seen from the PC's I/O ports: the device state lives in a
// folder of plain files, the port front end turns reads and writes of the
// Comms Link card's registers into the device's side of the conversation.
//
// The model is written from what the device does on the wire; it shares no
// code with the PC-side program.

#include <cstddef>
#include <cstdint>
#include <string>

struct sim_device;

// Called once when the PC does something the device does not expect (an
// access to a port that is not the card's, a data read while an exchange is
// still busy, a byte that breaks the protocol). what says which access and
// why. The device answers no further access in a meaningful way afterwards.
using sim_violation_handler = void (*)(const char* what);

// Opens the device whose state is kept in dir (made by sim_device_init, or
// by hand). Returns null and sets error when the folder cannot be used.
sim_device* sim_device_open(const std::string& dir, sim_violation_handler on_violation,
                            std::string& error);

uint8_t sim_device_read_port(sim_device* device, uint16_t port);
void sim_device_write_port(sim_device* device, uint16_t port, uint8_t value);
void sim_device_wait(sim_device* device, unsigned milliseconds);

// Finishes what is in progress on disk (transcript, log) and frees the device.
void sim_device_close(sim_device* device);

// Makes dir (if needed) hold a device with a sample cartridge and blank
// saves. Returns false and sets error on failure.
bool sim_device_init(const std::string& dir, std::string& error);

// The same with a sample cartridge of cartridge_bytes bytes: a multiple of 4
// from sim_cartridge_min_bytes (its header) to sim_cartridge_max_bytes.
inline constexpr size_t sim_cartridge_min_bytes = 64;
inline constexpr size_t sim_cartridge_max_bytes = 64u << 20;
bool sim_device_init(const std::string& dir, size_t cartridge_bytes, std::string& error);

// Puts the device in its dead state for a fault found outside it, such as a
// broken request from a port bridge: logs what, then calls the handler as
// for a violation at the ports.
void sim_device_fail(sim_device* device, const std::string& what);
