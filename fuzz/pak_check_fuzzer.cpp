// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: an input is laid over a pak with two notes from byte 0
// (its first 1,280 bytes are the file system), the rest of the pak kept.
// Properties: check and repair never crash; repair's result passes check,
// unless no ID block copy could be saved and then the pak is left as it
// was; every note whole before repair is kept with the same bytes; a
// pak that passes check lists without a flaw, one line a note.

#include "fuzz_scratch.h"
#include "n64/controller_pak.h"
#include "save/save_commands.h"

#include <algorithm>
#include <sstream>

namespace {

std::vector<uint8_t> base_pak() {
    std::vector<uint8_t> pak = formatted_pak();
    std::array<uint8_t, controller_pak::note_entry_bytes> entry{};
    const char code[] = "NSMEJ1";
    std::copy(code, code + 6, entry.begin());
    entry[8] = controller_pak::note_in_use;
    entry[0x10] = 44;
    std::string why;
    pak_insert_note(pak, entry, std::vector<uint8_t>(3 * 256, 0x5A), why);
    entry[0x10] = 45;
    pak_insert_note(pak, entry, std::vector<uint8_t>(2 * 256, 0xA5), why);
    return pak;
}

size_t count_lines(const std::string& text, const std::string& start) {
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.rfind(start, 0) == 0;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> base = base_pak();
    std::vector<uint8_t> pak = base;
    std::copy_n(data, std::min(size, pak.size()), pak.begin());
    pak_report before = check_pak(pak);
    if (before.sound()) {
        std::ostringstream listed;
        print_pak_text(pak, "", listed);
        if (count_lines(listed.str(), "flaw: ") != 0)
            property_broken("pak_check", "a pak that passes check lists a flaw");
        if (count_lines(listed.str(), "note ") != before.notes.size())
            property_broken("pak_check", "a sound pak does not list each note once");
    }
    std::vector<std::vector<uint8_t>> whole_data;
    std::vector<unsigned> whole_numbers;
    for (const pak_note& note : before.notes)
        if (note.whole) {
            whole_numbers.push_back(note.entry.number);
            whole_data.push_back(pak_note_data(pak, note));
        }
    const std::vector<uint8_t> damaged = pak;
    std::vector<std::string> done = repair_pak(pak);
    pak_report after = check_pak(pak);
    bool id_lost = !done.empty() && done.front().find("no copy of the ID block") == 0;
    if (id_lost) {
        if (pak != damaged)
            property_broken("pak_check", "with no ID block to save, repair changed the pak");
        return 0;
    }
    if (!after.sound())
        property_broken("pak_check", "repair's result fails check: " + after.flaws.front());
    for (size_t i = 0; i < whole_numbers.size(); ++i) {
        auto kept = std::find_if(after.notes.begin(), after.notes.end(), [&](const pak_note& n) {
            return n.entry.number == whole_numbers[i];
        });
        if (kept == after.notes.end() || pak_note_data(pak, *kept) != whole_data[i])
            property_broken("pak_check", "repair lost or changed a whole note");
    }
    if (!before.sound() && done.empty())
        property_broken("pak_check", "repair of a pak that fails check says it did nothing");
    return 0;
}
