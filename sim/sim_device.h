// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A simulated CD64 seen from the PC's I/O ports: the device state lives in a
// folder of plain files, and a port front end for the link in use turns
// reads and writes of that link's registers into the device's side of the
// conversation: the Comms Link card's two registers, or the PC parallel
// port's data, status, control and extended control registers.
//
// The model is written from what the device does on the wire; it shares no
// code with the PC-side program.

#include <cstddef>
#include <cstdint>
#include <string>

struct sim_device;

enum class sim_link {
    card,          // the Comms Link card: data port at the base, status two above
    parallel_port, // the PC's parallel port at 0x378 in PS/2 byte mode
};

// The parallel port's registers, fixed whatever the card's base.
inline constexpr uint16_t sim_lpt_data_port = 0x378;
inline constexpr uint16_t sim_lpt_status_port = 0x379;
inline constexpr uint16_t sim_lpt_control_port = 0x37A;
inline constexpr uint16_t sim_lpt_ecr_port = 0x77A;

// The link a PC is on, told from the first port it touches: a parallel
// port's register, or else the card's.
sim_link sim_link_of_port(uint16_t port);

enum class sim_failure {
    unexpected_access, // the PC did something the device does not expect
    device_fault,      // the device could not do its own part (its folder failed it)
};

// Called once when the session fails: an access to a port that is not the
// link's, a register used out of turn, a byte that breaks the protocol, or
// a device that cannot keep what it received. what says which and why;
// context is what the caller gave sim_device_open. The device answers no
// further access in a meaningful way afterwards.
using sim_failure_handler = void (*)(void* context, sim_failure kind, const char* what);

// Opens the device whose state is kept in dir (made by sim_device_init, or
// by hand), behind the front end of link. Returns null and sets error when
// the folder cannot be used.
sim_device* sim_device_open(const std::string& dir, sim_link link, sim_failure_handler on_failure,
                            void* handler_context, std::string& error);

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

// Whether dir may be made into a device without losing a file: it is
// missing, empty, or already a device (cartridge.bin, and nothing but the
// device's own files). Sets error to why not.
bool sim_device_folder_free(const std::string& dir, std::string& error);

struct sim_cartridge_description {
    const char* order_name; // the image's byte order as it was read
    size_t bytes;
};

// Makes dir hold a device whose cartridge is the N64 image in the file
// image_path, in any byte order, stored in native order. The image must be
// a regular file of a cartridge's size (as for the sample).
bool sim_device_init_with_cartridge(const std::string& dir, const std::string& image_path,
                                    sim_cartridge_description& description, std::string& error);

// Puts the device in its dead state for a fault found outside it, such as a
// broken request from a port bridge: logs what, then calls the handler as
// for an unexpected access at the ports.
void sim_device_fail(sim_device* device, const std::string& what);

// Adds a line to the device's log for what happened around it, such as a
// port server dropping its client.
void sim_device_note(sim_device* device, const std::string& line);

// Whether dir can serve as a device folder; sets error to why not. The
// faults file, when there is one, must be a readable file that parses.
bool sim_device_folder_usable(const std::string& dir, std::string& error);
