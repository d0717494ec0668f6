// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes and words to and from the CD64 through the Comms Link card: a data
// port at the job's port base and a status port two above it. Every write to
// the data port is an exchange; the card holds status bit 0 at 1 until the
// CD64 has answered, and the data port then holds the CD64's byte.
//
// A timed wait that runs out prints "Error! Timed out!\n" and ends the
// program with status 1; these routines then do not return.

#include <cstdint>

#include "link/poll_limit.h"

constexpr uint8_t CARD_STATUS_WAIT = 0x01;

// Takes the port numbers from job.port_base and gains access to them.
void card_setup();

// Sends a byte the CD64 only takes; reads the data port back once, or twice
// when the first read-back differs from the byte sent.
void card_send_byte(uint8_t value);

// Sends a byte and returns the CD64's answer to it.
uint8_t card_exchange_byte(uint8_t value);

// As card_exchange_byte, but waits for the card for as long as it takes,
// calling between_status_reads (when not null) between two status reads:
// the handshake paces its wait there.
uint8_t card_exchange_byte_wait(uint8_t value, void (*between_status_reads)());

// Words travel most significant byte first.
void card_send_word(uint32_t word);
uint32_t card_receive_word();
