#include "rom/save_advice.h"

const save_kind_row save_kinds[4] = {
    {"Eeprom 4KB", "EEPROM 4 Kbit", 512, "-saveeep"},
    {"Eeprom 16KB", "EEPROM 16 Kbit", 2048, "-saveeep"},
    {"SRAM", "SRAM 256 Kbit", 32768, "-savesram"},
    {"Flash RAM", "flash 1 Mbit", 131072, "-saveflash"},
};

const save_kind_row mempak_kind = {"Mempak", "mempak in controller 1 to 4", 32768, "-savemem1"};

namespace {

std::string line_of(const save_kind_row& row) {
    return std::string(row.memory) + ", " + std::to_string(row.bytes) + " bytes: cd64 " +
           row.save_switch + " FILE";
}

} // namespace

std::vector<std::string> save_advice(const std::string& save_type, const std::string& mempak) {
    std::vector<std::string> lines;
    for (const auto& row : save_kinds)
        if (save_type == row.catalogue_name)
            lines.push_back(line_of(row));
    if (mempak == "Yes")
        lines.push_back(line_of(mempak_kind) + " (-savemem2 to -savemem4 for controllers 2 to 4)");
    if (lines.empty() && save_type == "None")
        lines.push_back("nothing to back up");
    return lines;
}
