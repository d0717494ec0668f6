#pragma once
// How a patch that cannot be used is turned away: one message naming the
// files as the user typed them, then the end of the run with status 1.

// The slot's patch file as typed on the command line.
const char* typed_patch_name(int slot);

// The ROM file as typed on the command line.
const char* typed_rom_name();

// message holds one %s, the slot's patch file. Never returns.
[[noreturn]] void refuse_patch(const char* message, int slot);

// message holds two %s, filled with first and then second. Never returns.
[[noreturn]] void refuse_patch_files(const char* message, const char* first, const char* second);

// Messages shared by the intake and the loaders.
constexpr const char* MESSAGE_ENDS_IN_RECORD = "\n%s ends inside a record!\n";
constexpr const char* MESSAGE_NO_MEMORY = "\nCould not allocate memory to load %s!\n";
