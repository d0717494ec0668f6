#pragma once
// What each command the job can carry out means to a dialogue, on any link.

#include <cstdint>

enum command_family : uint8_t {
    FAMILY_UPLOAD,       // a file to the CD64 after the header
    FAMILY_ROM_UPLOAD,   // the ROM upload, in place of the header
    FAMILY_DOWNLOAD,     // one of the CD64's memories to a file
    FAMILY_COMMAND_ONLY, // the command byte and nothing more
};

struct dialogue_command {
    uint8_t code;
    command_family family;
    bool names_mempak;   // the header carries the mempak number
    bool shows_progress; // the progress line runs during the data phase
    const char* message; // printed as the data phase begins; null for none
};

// The row of a command code; null for a code no option yields (0, 4, 14...).
const dialogue_command* find_dialogue_command(uint8_t code);
