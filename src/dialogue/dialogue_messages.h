// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the dialogues print. Unlike the job's messages these begin without a
// newline: they follow "Waiting for CD64 to respond ...".

constexpr const char* MESSAGE_SENDING_FILE = "Sending file to CD64 ...\n";
constexpr const char* MESSAGE_SENDING_ROM = "Sending ROM to CD64:\n";
constexpr const char* MESSAGE_DUMPING_CART = "Dumping cart from CD64:\n";
constexpr const char* MESSAGE_RECEIVING_FILE = "Receiving file from CD64 ...\n";
constexpr const char* MESSAGE_REFUSED = "There was an error!\n";
// The device's checksum first, then the PC's sum.
constexpr const char* MESSAGE_DOWNLOAD_CHECKSUM = "Checksum error! Expected %lX, was %lX\n";
constexpr const char* MESSAGE_DONE = "Done!\n";
