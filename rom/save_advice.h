#pragma once
// What a cartridge keeps its save in, by the catalogue's SaveType and
// Mempak keys, and the cd64 switch that backs it up.

#include <string>
#include <vector>

struct save_kind_row {
    const char* catalogue_name; // the SaveType value, "Eeprom 4KB"
    const char* memory;         // what it is, "EEPROM 4 Kbit"
    unsigned bytes;
    const char* save_switch; // cd64's switch, "-saveeep"
};

// One row per SaveType that holds a save; "None" holds none.
extern const save_kind_row save_kinds[4];

// The mempak's row: in the controller, not the cartridge, 1 to 4.
extern const save_kind_row mempak_kind;

// The lines that say what to back up, "EEPROM 4 Kbit, 512 bytes: cd64
// -saveeep FILE"; "nothing to back up" for SaveType None without a mempak;
// empty when the catalogue does not say.
std::vector<std::string> save_advice(const std::string& save_type, const std::string& mempak);
