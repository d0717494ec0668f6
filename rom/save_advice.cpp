// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/save_advice.h"

// Maps a kind of save to the cd64 switch that backs it up, and words the advice for a catalogue
// entry's save. save_advice turns the two catalogue values into lines through line_of, which joins
// a memory's name, its size and save_switch's answer into one command. restore_advice adds a
// caution for flash alone. A SaveType that names no kind is no error: it adds no line.
const char* save_switch(n64_save_kind kind) {
    // There is no default, so a compiler that warns of unhandled enumerators can point at a kind
    // added later; such a kind would get the empty string.
    switch (kind) {
    case n64_save_kind::eeprom_4k:
    case n64_save_kind::eeprom_16k:
        return "-saveeep";
    case n64_save_kind::sram_256k:
    case n64_save_kind::sram_768k:
        return "-savesram";
    case n64_save_kind::flash_1m:
        return "-saveflash";
    case n64_save_kind::controller_pak:
        return "-savemem1";
    }
    return "";
}

namespace {

// memory is the caller's wording, while the size and the switch follow from kind.
std::string line_of(const char* memory, n64_save_kind kind) {
    return std::string(memory) + ", " + std::to_string(n64_save_kind_info(kind).bytes) +
           " bytes: cd64 " + save_switch(kind) + " FILE";
}

} // namespace

std::vector<std::string> save_advice(const std::string& save_type, const std::string& mempak) {
    std::vector<std::string> lines;
    // The mempak is kept in a controller, not the cartridge: the catalogue
    // says so with its own key, beside the cartridge's SaveType.
    std::optional<n64_save_kind> kind = n64_save_kind_of_catalogue(save_type);
    // A SaveType that names the controller pak adds nothing here, so the pak is not listed twice
    // when the mempak key says Yes.
    if (kind && *kind != n64_save_kind::controller_pak)
        lines.push_back(line_of(n64_save_kind_info(*kind).memory, *kind));
    if (mempak == "Yes")
        lines.push_back(line_of("mempak in controller 1 to 4", n64_save_kind::controller_pak) +
                        " (-savemem2 to -savemem4 for controllers 2 to 4)");
    if (lines.empty() && save_type == "None")
        lines.push_back("nothing to back up");
    return lines;
}

std::optional<std::string> restore_advice(const std::string& save_type) {
    // An optional without a value is unequal to flash_1m, so an unknown SaveType gets no advice
    // either.
    if (n64_save_kind_of_catalogue(save_type) != n64_save_kind::flash_1m)
        return std::nullopt;
    return "cd64 -loadflash FILE restores it into the CD64's SRAM, which emulates flash for a "
           "ROM the CD64 runs; it never writes the cartridge's flash chip";
}
