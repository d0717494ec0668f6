// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh job for each test, with the ROM and patch files in a scratch
// folder, and the ways the tests drive the patch subsystem.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "patch_builders.h"
#include "test_support.h"

class PatchTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file into the scratch folder; returns its path.
    std::string put_file(const std::string& name, const byte_vector& content);

    // Opens rom as the job's data file, as the entry point leaves it (closing
    // the one before).
    void open_rom(const byte_vector& rom, const std::string& name = "game.z64");

    // Opens a patch file into slot (closing the one before), named as typed,
    // ready for intake.
    void open_patch(int slot, const byte_vector& content, const std::string& name);

    // Opens rom, and patch into slot 0, and takes the patch through intake
    // as preparation does, counting the slot. Loading is left to the test.
    void take_in(const byte_vector& rom, const byte_vector& patch,
                 const std::string& name = "fix.pat");

    // Runs the ROM job's preparation on the command line
    // cd64 -loadrom <rom> <arguments...>, as the entry point does.
    int prepare(const std::vector<std::string>& arguments);

    // Writes each patch to the scratch folder and takes them all through
    // preparation and loading; the test fails if preparation refuses.
    void load_patches(const std::vector<byte_vector>& patches);

    // Releases the slots' tables and files and starts the count again, for
    // a test that loads one patch after another.
    void release_patches();

    // Every byte of the ROM as the upload sends it, offsets 0 upwards.
    byte_vector stream(const byte_vector& rom);

    // Expects action to end the program with status 1 after printing exactly
    // message.
    void expect_refusal(const std::function<void()>& action, const std::string& message);

    scratch_dir dir;
    std::string rom_path;
    // Owns every name handed to the code under test; a deque keeps them in place.
    std::deque<std::string> command_line;
    std::vector<char*> argv;
};

// The entries of a slot's table as {offset, bytes} pairs, to compare at once;
// a run shows as the bytes it stands for.
struct entry_view {
    uint32_t offset;
    byte_vector data;
    bool operator==(const entry_view&) const = default;
};
std::vector<entry_view> table_of(int slot);
void PrintTo(const entry_view& e, std::ostream* os);
