// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: an input is a .note file. Properties: the reader never
// crashes and says why it refuses; a note it reads is written back to a file
// that reads the same, and goes into an empty pak (which then passes check
// and holds the same bytes) or is refused with a reason.

#include "fuzz_scratch.h"
#include "n64/controller_pak.h"
#include "n64/pak_note.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pak_note_contents note;
    std::string why;
    if (!read_pak_note(std::span<const uint8_t>(data, size), note, why)) {
        if (why.empty())
            property_broken("pak_note", "a refused note file with no reason");
        return 0;
    }
    pak_note_contents again;
    if (!read_pak_note(write_pak_note(note), again, why))
        property_broken("pak_note", "a note written back does not read: " + why);
    if (again.data != note.data || again.comments != note.comments || again.time != note.time)
        property_broken("pak_note", "a note written back reads otherwise");
    std::vector<uint8_t> pak = formatted_pak();
    if (!pak_insert_note(pak, note.entry, note.data, why)) {
        if (why.empty())
            property_broken("pak_note", "a refused insert with no reason");
        return 0;
    }
    pak_report report = check_pak(pak);
    if (!report.sound() || report.notes.size() != 1 ||
        pak_note_data(pak, report.notes[0]) != note.data)
        property_broken("pak_note", "an inserted note does not check or read back");
    return 0;
}
