// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program undoes when a signal ends it. SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE run a short fixed table of actions, then end the
// program with the signal's own status, as if it had not been caught.
// After the table, every descriptor the program was not handed at start is
// closed. A signal that was ignored when the program started (nohup, a
// background job) stays ignored.

// Runs inside a signal handler: it may use only async-signal-safe calls
// (unlink, close, ioctl, write) and data it finds ready, never stdio or
// the heap.
using signal_cleanup_action = void (*)();

// The table's rows, run in this order.
enum signal_cleanup_slot : int {
    CLEANUP_SAVE_TEMPORARY = 0, // a save's half-received temporary file
    CLEANUP_PORT_DRIVER = 1,    // a driver that must hand its port back (release, close)
    CLEANUP_PROGRESS_LINE = 2,  // a progress line on a terminal, ended with what was stopped
    CLEANUP_SLOT_COUNT
};

// Puts action in its row, or clears the row with null. May be called at any
// time; a signal sees either the old action or the new one.
void set_signal_cleanup(signal_cleanup_slot slot, signal_cleanup_action action);

// Installs the handler for the five signals and notes the descriptors the
// program was handed. Called once at program start.
void install_signal_cleanup();

// Holds the five signals back while a user's file is being changed, so
// that none ends the program half-way; one that arrives meanwhile takes
// effect at the matching release. Holds nest.
void hold_signals();
void release_signals();
