// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes and words to and from the CD64 over the PC's own parallel port in
// PS/2 (bidirectional byte) mode. Every byte that moves, either way, is one
// byte cycle of control-register writes around an optional read and an
// optional write of the data port; every routine but lpt_strobe_out first
// waits for the CD64 to show ready on status bit 7.
//
// A timed wait that runs out prints "Error! Timed out!\n" and ends the
// program with status 1; these routines then do not return.

#include <cstdint>

#include "link/poll_limit.h"

// The registers beside the data port, fixed whatever the data port is: those
// of the parallel port whose data register is 0x378.
constexpr uint16_t LPT_DATA_PORT = 0x378;
constexpr uint16_t LPT_STATUS_PORT = 0x379;
constexpr uint16_t LPT_CONTROL_PORT = 0x37A;
constexpr uint16_t LPT_ECR_PORT = 0x77A;

// Status bit 7 is the BUSY line inverted: 1 while the CD64 is not ready.
constexpr uint8_t LPT_STATUS_WAIT = 0x80;

// The only values the link writes to the control register. Bit 2 keeps INIT
// high; bit 5 turns the data lines to input; bit 1 is AUTOFEED, bit 0 STROBE.
constexpr uint8_t LPT_CTRL_IDLE = 0x04;   // lines driven by the PC, nothing asserted
constexpr uint8_t LPT_CTRL_READ = 0x26;   // lines to input, AUTOFEED asserted
constexpr uint8_t LPT_CTRL_STROBE = 0x05; // lines driven, STROBE asserted

// The ECR's mode field (bits 7-5): 001 is PS/2 byte mode, in which control
// bit 5 sets the direction of the data lines.
constexpr uint8_t ECR_MODE_MASK = 0xE0;
constexpr uint8_t ECR_MODE_PS2 = 0x20;

// Refuses a card address chosen with -p, gains access to the port's
// registers, puts the port in PS/2 byte mode and strobes 0xFF out.
void lpt_setup();

// One byte cycle with no wait before it and nothing read.
void lpt_strobe_out(uint8_t value);

// Waits for ready, then: sends; sends and reads (the byte read is the one
// the CD64 offered before the PC's byte went out); reads only.
void lpt_send_byte(uint8_t value);
uint8_t lpt_exchange_byte(uint8_t value);
uint8_t lpt_receive_byte();

// As lpt_exchange_byte, but waits for the CD64 for as long as it takes,
// calling between_status_reads (when not null) between two status reads:
// the handshake paces its wait there.
uint8_t lpt_exchange_byte_wait(uint8_t value, void (*between_status_reads)());

// Words travel most significant byte first.
void lpt_send_word(uint32_t word);
uint32_t lpt_receive_word();
