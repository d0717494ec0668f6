// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/save_commands.h"

#include "n64/controller_pak.h"
#include "n64/pak_font.h"
#include "n64/pak_note.h"
#include "n64/rom_header.h"
#include "save/save_files.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace cp = controller_pak;

namespace {

// The returned 1 is the exit status, so a command can end with return fail(...). info instead
// keeps it in status and goes on with its next file.
int fail(std::ostream& err, const std::string& text) {
    err << "cd64-save: " << text << "\n";
    return 1;
}

// Gives the extension without its dot and with its case kept: "game.eep" gives "eep", and "game"
// or "game." gives an empty string. The guard is there because substr(1) throws on an empty
// string.
std::string extension_of(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

// Quotes and escapes text as a JSON string. Bytes from 0x80 up pass through unchanged, so the
// result is valid UTF-8 only if text is. The loop variable is unsigned because, as a negative
// char, such a byte would count as below 0x20 and be escaped.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// "[a,b,c]" of items already in JSON.
std::string json_list(const std::vector<std::string>& items) {
    // Items are joined as they are, so strings must go through json_string first. No items gives
    // "[]".
    std::string list = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            list += ',';
        list += items[i];
    }
    return list + "]";
}

// Keeps one character for each byte, with '?' for what is not printable ASCII. game_code_words
// relies on that length when it indexes the code.
std::string printable(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t b : bytes)
        text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?';
    return text;
}

// "NSME (N cartridge, game SM, E North America)"
std::string game_code_words(const pak_note_entry& entry) {
    // The first four bytes of a note's entry are the game code: the medium at 0, the game at 1 and
    // 2, the region at 3. An unprintable byte is already '?' when the media and region lookups see
    // it.
    std::string code = printable(std::span<const uint8_t>(entry.bytes.data(), 4));
    std::string words = code + " (";
    const char* media = n64_media_name(code[0]);
    const char* region = n64_region_name(code[3]);
    // The one-character string comes first so that + joins text; a bare char plus a literal would
    // be pointer arithmetic. A null from either lookup is replaced by words, since adding a null
    // pointer to a string is undefined.
    words += std::string(1, code[0]) + " " + (media ? media : "no known medium") + ", game " +
             code.substr(1, 2) + ", " + code[3] + " " + (region ? region : "no known region") + ")";
    return words;
}

// The name is the 16 bytes at 0x10 of the entry and the extension the 4 bytes at 0x0C, both in the
// pak's own font rather than ASCII. The dot is added only when there is an extension.
std::string note_name(const pak_note_entry& entry) {
    std::string name = pak_font_text(std::span<const uint8_t>(entry.bytes.data() + 0x10, 16));
    std::string ext = pak_font_text(std::span<const uint8_t>(entry.bytes.data() + 0x0C, 4));
    return ext.empty() ? name : name + "." + ext;
}

// Has no default label, so a compiler can warn when a new state lacks words. The empty string
// after the switch serves only a value outside the enum.
const char* id_state_words(pak_id_state state) {
    switch (state) {
    case pak_id_state::good:
        return "good";
    case pak_id_state::dexdrive_quirk:
        return "DexDrive's inverted sum";
    case pak_id_state::bad_sums:
        return "bad sums";
    }
    return "";
}

// Builds one JSON object for a pak from a single check_pak report. The number is the pak's place
// in the save file, counted from 1, and has nothing to do with the note numbers inside it.
std::string pak_json(pak_bytes pak, unsigned number) {
    pak_report report = check_pak(pak);
    std::vector<std::string> notes;
    for (const pak_note& note : report.notes)
        notes.push_back(
            "{\"number\":" + std::to_string(note.entry.number) + ",\"game_code\":" +
            json_string(printable(std::span<const uint8_t>(note.entry.bytes.data(), 4))) +
            ",\"publisher\":" +
            json_string(printable(std::span<const uint8_t>(note.entry.bytes.data() + 4, 2))) +
            ",\"name\":" + json_string(note_name(note.entry)) +
            ",\"pages\":" + std::to_string(note.pages.size()) +
            ",\"first_page\":" + std::to_string(note.entry.first_page()) +
            ",\"whole\":" + (note.whole ? "true" : "false") + "}");
    std::vector<std::string> flaws;
    for (const std::string& flaw : report.flaws)
        flaws.push_back(json_string(flaw));
    std::string json = "{\"pak\":" + std::to_string(number) +
                       ",\"sound\":" + (report.sound() ? "true" : "false") +
                       ",\"free_pages\":" + std::to_string(report.free_pages) +
                       ",\"notes\":" + json_list(notes) + ",\"flaws\":" + json_list(flaws);
    return json + "}";
}

// The paks a file holds, by number, when it holds any.
std::vector<std::pair<unsigned, std::vector<uint8_t>>> paks_in(const save_contents& contents) {
    std::vector<std::pair<unsigned, std::vector<uint8_t>>> paks;
    // Adding n to pak1 needs the four pak parts to be consecutive in save_part. n counts from 0,
    // while the number handed out counts from 1, so pak1 becomes 1.
    for (unsigned n = 0; n < 4; ++n) {
        const auto& bytes = contents.parts[static_cast<size_t>(save_part::pak1) + n];
        // A part that is not a full pak, such as one left empty because nothing was decoded, is
        // passed over, and so is one without an ID block.
        if (bytes.size() == cp::bytes && pak_has_id_block(bytes))
            paks.emplace_back(n + 1, bytes);
    }
    return paks;
}

// Reports on each file in turn. A file that cannot be read sets the status to 1 but does not stop
// the rest, so one bad name among several still gives reports for the others.
int info(const save_request& request, std::ostream& out, std::ostream& err) {
    int status = 0;
    bool first = true;
    for (const std::string& name : request.operands) {
        std::vector<uint8_t> bytes;
        std::string why;
        if (!read_save_file(name, bytes, why)) {
            status = fail(err, why);
            continue;
        }
        save_guess guess = guess_save(bytes, extension_of(name));
        save_contents contents;
        std::vector<std::string> lost;
        // An .srm holds many memories at once, so it is decoded even when guess.kinds is empty.
        // Any other format needs a kind before decode_save can be called.
        bool srm = !guess.formats.empty() && srm_layout_of(guess.formats[0]);
        // Only the first guessed format is tried. The order of the tests matters: formats[0] is
        // read only when formats is not empty, and kinds[0] only for a file that is not an .srm,
        // where the first test has shown that kinds has an entry. For an .srm, eeprom_16k is
        // passed and all sections are read.
        bool decoded = (srm || !guess.kinds.empty()) && !guess.formats.empty() &&
                       decode_save(guess.formats[0],
                                   srm_layout_of(guess.formats[0]) ? n64_save_kind::eeprom_16k
                                                                   : guess.kinds[0],
                                   bytes, contents, lost, why);
        std::vector<std::string> sections;
        if (decoded && srm_layout_of(guess.formats[0]))
            for (const auto& row : save_parts)
                if (!save_part_is_blank(row.part, contents.parts[static_cast<size_t>(row.part)]))
                    sections.push_back(row.name);
        // The byte order is worked out only when one format is left, as two candidates could
        // disagree about it.
        bool reversed = !guess.kinds.empty() && guess.formats.size() == 1 &&
                        save_words_reversed(guess.formats[0], guess.kinds[0]);
        // With --json each file gives one object on a line of its own, so several files make a
        // sequence of lines and not one array. A guess without doubts has null for "unsure".
        if (request.json) {
            std::vector<std::string> kinds, formats, section_names, paks;
            for (n64_save_kind kind : guess.kinds)
                kinds.push_back(json_string(n64_save_kind_info(kind).name));
            for (save_format format : guess.formats)
                formats.push_back(json_string(save_format_info(format).name));
            for (const std::string& section : sections)
                section_names.push_back(json_string(section));
            for (const auto& [number, pak] : paks_in(contents))
                paks.push_back(pak_json(pak, number));
            std::string json =
                "{\"file\":" + json_string(name) + ",\"bytes\":" + std::to_string(bytes.size()) +
                ",\"kinds\":" + json_list(kinds) + ",\"formats\":" + json_list(formats) +
                ",\"unsure\":" + (guess.unsure.empty() ? "null" : json_string(guess.unsure)) +
                ",\"sections\":" + json_list(section_names) + ",\"paks\":" + json_list(paks) + "}";
            out << json << "\n";
        } else {
            // The blank line goes between reports. A file that could not be read skips the first =
            // false at the loop's end, so the first report that is printed never starts with an
            // empty line.
            out << (first ? "" : "\n") << name << ": " << bytes.size() << " bytes\n";
            if (guess.kinds.empty()) {
                // An .srm without kinds has no section with content, which is an answer in itself.
                // For other formats guess.unsure says why no kind was found.
                out << "  kind: " << (srm ? "none: every section is blank" : guess.unsure) << "\n";
            } else {
                out << "  kind:";
                for (size_t i = 0; i < guess.kinds.size(); ++i)
                    out << (i ? ", " : " ") << n64_save_kind_info(guess.kinds[i]).memory;
                out << "\n";
            }
            if (!guess.formats.empty()) {
                out << "  format:";
                for (size_t i = 0; i < guess.formats.size(); ++i)
                    out << (i ? " or " : " ") << save_format_info(guess.formats[i]).name;
                out << "\n";
                if (guess.formats.size() == 1 && !guess.kinds.empty() &&
                    !srm_layout_of(guess.formats[0]))
                    out << "  byte order: "
                        << (reversed ? "each 32-bit word reversed" : "the cartridge's own") << "\n";
            }
            // Printed only beside known kinds; when there are none, the kind line has already
            // dealt with it.
            if (!guess.unsure.empty() && !guess.kinds.empty())
                out << "  unsure: " << guess.unsure << "\n";
            if (bytes.size() == N64_EEPROM_BYTES)
                out << "  a Mupen64Plus .eep of a 4 Kbit game is 2048 bytes too: --kind eeprom4k "
                       "settles it\n";
            if (decoded && srm_layout_of(guess.formats[0])) {
                out << "  sections holding something:";
                for (size_t i = 0; i < sections.size(); ++i)
                    out << (i ? ", " : " ") << sections[i];
                out << (sections.empty() ? " none\n" : "\n");
            }
            // Comments are free text from the file, so they go through printable, which keeps
            // control bytes off the terminal. Their numbers count from 1, empty ones included:
            // with only the second filled, the line says comment 2.
            for (size_t i = 0; i < contents.comments.size(); ++i)
                if (!contents.comments[i].empty())
                    out << "  DexDrive comment " << i + 1 << ": "
                        << printable(std::span<const uint8_t>(
                               reinterpret_cast<const uint8_t*>(contents.comments[i].data()),
                               contents.comments[i].size()))
                        << "\n";
            for (const auto& [number, pak] : paks_in(contents)) {
                out << "  pak " << number << ":\n";
                print_pak_text(pak, "    ", out);
            }
        }
        first = false;
    }
    // Flushing first makes a write error, such as a full disk behind a redirect, show in the
    // stream's state before the exit status is chosen. The other commands end the same way.
    out.flush();
    return out ? status : 1;
}

// The kinds a file read as format can hold, by size, content and name.
std::vector<n64_save_kind> kinds_as(save_format format, std::span<const uint8_t> bytes,
                                    const std::string& extension) {
    // For an .srm the result has one kind for each sort of memory in use, so convert goes on
    // without --kind only when a single sort is found.
    if (srm_layout_of(format)) {
        // The layout is given: read the sections through it.
        save_contents contents;
        std::vector<std::string> lost;
        std::string why;
        std::vector<n64_save_kind> kinds;
        // An empty result is how failure is told here; why is dropped, and convert writes its own
        // message for an empty list.
        if (!decode_save(format, n64_save_kind::eeprom_16k, bytes, contents, lost, why))
            return kinds;
        for (const auto& row : save_parts) {
            const auto& part = contents.parts[static_cast<size_t>(row.part)];
            if (save_part_is_blank(row.part, part))
                continue;
            n64_save_kind kind = row.kind;
            // An EEPROM section with only 0xFF from byte 512 on counts as a 4 Kbit save, since
            // that chip ends there. The section must have at least 512 bytes for begin() + 512 to
            // be valid.
            if (row.part == save_part::eeprom &&
                std::all_of(part.begin() + 512, part.end(), [](uint8_t b) { return b == 0xFF; }))
                kind = n64_save_kind::eeprom_4k;
            // Several paks give controller_pak once. Listing it for each would make convert see
            // more than one kind and ask for --kind.
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
                kinds.push_back(kind);
        }
        return kinds;
    }
    std::vector<n64_save_kind> kinds;
    for (const auto& row : n64_save_kinds) {
        size_t want = save_file_bytes(format, row.kind);
        // A Project64 EEPROM file may be shorter than its chip. The lower bound keeps the two
        // sizes apart: 300 bytes match only the 4 Kbit row, 1000 bytes only the 16 Kbit one,
        // because they are over 512. An empty file matches neither.
        bool short_eep = format == save_format::project64 && row.bytes <= N64_EEPROM_BYTES &&
                         row.kind != n64_save_kind::controller_pak && bytes.size() <= row.bytes &&
                         bytes.size() > (row.kind == n64_save_kind::eeprom_16k ? 512u : 0u);
        // A size of 0 means the format cannot hold this kind. Without the first test an empty file
        // would match each such kind.
        if (want != 0 && (want == bytes.size() || short_eep))
            kinds.push_back(row.kind);
    }
    save_guess guess = guess_save(bytes, extension);
    auto has = [&](n64_save_kind kind) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    // A pak can share its file size with another kind. The guess by content and name decides, but
    // only if it names a single kind that the size allows too; otherwise the list stays ambiguous
    // and convert asks for --kind.
    if (has(n64_save_kind::controller_pak) && kinds.size() > 1 && guess.kinds.size() == 1 &&
        has(guess.kinds[0]))
        return {guess.kinds[0]};
    // Where a file's size suits both EEPROMs, the bytes after the first 512 decide: 2048 bytes
    // with 0xFF from 512 to the end are a 4 Kbit save, and one other value there makes it 16 Kbit.
    if (has(n64_save_kind::eeprom_4k) && has(n64_save_kind::eeprom_16k)) {
        bool tail_blank = bytes.size() > 512 && std::all_of(bytes.begin() + 512, bytes.end(),
                                                            [](uint8_t b) { return b == 0xFF; });
        return {tail_blank ? n64_save_kind::eeprom_4k : n64_save_kind::eeprom_16k};
    }
    return kinds;
}

// Settles the source format, then the kind, then decodes and encodes in memory. The target is
// written last, so a refusal at any earlier step leaves it as it was.
int convert(const save_request& request, std::ostream& out, std::ostream& err) {
    const std::string& in = request.operands[0];
    const std::string& target = request.operands[1];
    std::vector<uint8_t> bytes;
    std::string why;
    // Read whole before the target is opened: IN and OUT may be one file.
    if (!read_save_file(in, bytes, why))
        return fail(err, why);
    std::string extension = extension_of(in);
    save_format from;
    if (request.from) {
        from = *request.from;
    } else {
        save_guess guess = guess_save(bytes, extension);
        // No guess and several guesses both stop here: only a single format is accepted without
        // --from.
        if (guess.formats.size() != 1)
            return fail(err, in + ": " +
                                 (guess.unsure.empty() ? std::string("its format is unknown")
                                                       : guess.unsure));
        from = guess.formats[0];
    }
    // The parsed request must carry a target format by now; unlike the source format, it has no
    // guess to fall back on.
    save_format to = *request.to;
    n64_save_kind kind;
    // An explicit --kind comes before everything else, even between two .srm layouts, where
    // leaving it out carries all the sections over.
    if (request.kind) {
        kind = *request.kind;
    } else if (srm_layout_of(from) && srm_layout_of(to)) {
        kind = n64_save_kind::eeprom_16k; // every section goes across
    } else {
        std::vector<n64_save_kind> kinds = kinds_as(from, bytes, extension);
        if (kinds.empty())
            return fail(err, in + " holds no save cd64-save can read as " +
                                 save_format_info(from).name + " (" + std::to_string(bytes.size()) +
                                 " bytes)");
        if (kinds.size() > 1) {
            std::string names;
            for (n64_save_kind k : kinds)
                names += std::string(names.empty() ? "" : ", ") + n64_save_kind_info(k).name;
            return fail(err, in + " may hold " + names + ": --kind settles which");
        }
        kind = kinds[0];
    }
    const char* memory = n64_save_kind_info(kind).memory;
    // Asked before decoding, so a pair of format and kind that cannot work is reported as such and
    // not as a damaged input.
    if (save_file_bytes(to, kind) == 0)
        return fail(err, std::string(save_format_info(to).name) + " keeps no " + memory);
    save_contents contents;
    // Decoding and encoding share this list, so the check below covers what the source's reading
    // and the target's writing each leave out.
    std::vector<std::string> lost;
    if (!decode_save(from, kind, bytes, contents, lost, why))
        return fail(err,
                    in + " is not a " + memory + " in " + save_format_info(from).name + ": " + why);
    std::vector<uint8_t> file = encode_save(to, kind, contents, lost);
    // A loss stops the conversion unless --force is given, and the message lists every loss at
    // once. With --force the same lines go to out as a record of what was dropped.
    if (!lost.empty() && !request.force) {
        std::string text = "converting " + in + " to " + save_format_info(to).name +
                           " would drop what it cannot hold:";
        for (const std::string& line : lost)
            text += "\n  " + line;
        return fail(err, text + "\nnothing written; --force drops them");
    }
    for (const std::string& line : lost)
        out << "cd64-save: dropped " << line << "\n";
    if (!write_save_file(target, file, why))
        return fail(err, why);
    out << "cd64-save: wrote " << target << ": " << file.size() << " bytes, " << memory << ", "
        << save_format_info(from).name << " to " << save_format_info(to).name << "\n";
    out.flush();
    return out ? 0 : 1;
}

// Takes an .srm apart into one file for each section. The exact size is tested first, since the
// sections have fixed places in the file.
int split(const save_request& request, std::ostream& out, std::ostream& err) {
    const std::string& in = request.operands[0];
    const std::string& folder = request.operands[1];
    std::vector<uint8_t> bytes;
    std::string why;
    if (!read_save_file(in, bytes, why))
        return fail(err, why);
    if (bytes.size() != srm_bytes)
        return fail(err, in + " is " + std::to_string(bytes.size()) +
                             " bytes, not a RetroArch .srm (" + std::to_string(srm_bytes) + ")");
    save_guess guess = guess_save(bytes, extension_of(in));
    save_format layout;
    // --layout overrides the guess. Without it the guess must be down to one layout, which needs a
    // formatted pak to tell the two apart.
    if (request.layout) {
        layout = *request.layout;
    } else if (guess.formats.size() == 1) {
        layout = guess.formats[0];
    } else {
        return fail(err, in + ": no formatted pak tells its layout: --layout retroarch or "
                              "--layout retroarch-parallel settles it");
    }
    save_contents contents;
    std::vector<std::string> lost;
    if (!decode_save(layout, n64_save_kind::eeprom_16k, bytes, contents, lost, why))
        return fail(err, in + ": " + why);
    std::error_code error;
    // The error_code overload keeps this from throwing. A folder that could not be made shows up
    // as the failure of the first write into it.
    std::filesystem::create_directories(folder, error);
    unsigned written = 0;
    for (const auto& row : save_parts) {
        // A copy, because an EEPROM section may be cut to 512 bytes below while contents stays
        // whole.
        std::vector<uint8_t> part = contents.parts[static_cast<size_t>(row.part)];
        if (!request.all && save_part_is_blank(row.part, part))
            continue;
        // A 4 Kbit chip's save: what is past its 512 bytes is blank.
        if (row.part == save_part::eeprom &&
            std::all_of(part.begin() + 512, part.end(), [](uint8_t b) { return b == 0xFF; }))
            part.resize(512);
        std::string target = folder + "/" + row.file;
        if (!write_save_file(target, part, why))
            return fail(err, why);
        out << "cd64-save: wrote " << target << ": " << part.size() << " bytes\n";
        ++written;
    }
    // An .srm with nothing in it is not an error: the status stays 0, and the message tells why
    // the folder has no new files.
    if (written == 0)
        out << "cd64-save: " << in
            << " holds nothing: no file written (--all writes every "
               "section)\n";
    out.flush();
    return out ? 0 : 1;
}

// Builds an .srm from separate files. Options that were not given leave their parts as
// save_contents starts them, and encode_save fills the layout from there. All inputs are read and
// measured before the target is written.
int merge(const save_request& request, std::ostream& out, std::ostream& err) {
    save_contents contents;
    std::string why;
    for (const auto& row : save_parts) {
        const auto& name = request.parts[static_cast<size_t>(row.part)];
        if (!name)
            continue;
        std::vector<uint8_t> bytes;
        if (!read_save_file(*name, bytes, why))
            return fail(err, why);
        size_t want = n64_save_kind_info(row.kind).bytes;
        // The EEPROM may come as 512 bytes, the size split writes for a 4 Kbit save, so what split
        // produced can be merged again. Other parts must have their kind's full size.
        bool fits = bytes.size() == want || (row.part == save_part::eeprom && bytes.size() == 512);
        if (!fits)
            return fail(err, *name + " is " + std::to_string(bytes.size()) + " bytes, and --" +
                                 row.name + " takes a " + n64_save_kind_info(row.kind).memory +
                                 " in cart order (" + std::to_string(want) + " bytes)");
        contents.parts[static_cast<size_t>(row.part)] = bytes;
    }
    std::vector<std::string> lost;
    std::vector<uint8_t> file =
        encode_save(*request.layout, n64_save_kind::eeprom_16k, contents, lost);
    const std::string& target = request.operands[0];
    if (!write_save_file(target, file, why))
        return fail(err, why);
    out << "cd64-save: wrote " << target << ": " << file.size() << " bytes, "
        << save_format_info(*request.layout).name << " layout\n";
    out.flush();
    return out ? 0 : 1;
}

// A pak file: a bare pak, or a DexDrive file whose header is kept.
struct pak_file {
    // The whole file as read, DexDrive header included, so that writing it back keeps what
    // surrounds the pak.
    std::vector<uint8_t> file;
    // Where the pak starts in file: 0 for a bare pak, the header's length for a DexDrive file.
    size_t offset = 0;
    // Returns a copy. Changes to it reach the file only through put and a write, and file must
    // hold a full pak from offset on, which read_pak_file checks.
    std::vector<uint8_t> pak() const {
        return std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(offset),
                                    file.begin() + static_cast<ptrdiff_t>(offset + cp::bytes));
    }
    // Overwrites the pak's bytes in place and leaves the header alone. The pak given must be
    // exactly one pak long, as the copy runs to its end.
    void put(const std::vector<uint8_t>& pak) {
        std::copy(pak.begin(), pak.end(), file.begin() + static_cast<ptrdiff_t>(offset));
    }
};

// Tells the two accepted forms apart by size and, for DexDrive, by signature as well. It sets
// offset only for DexDrive, so it expects a fresh pak_file whose offset is still 0.
bool read_pak_file(const std::string& name, pak_file& pak, std::string& why) {
    if (!read_save_file(name, pak.file, why))
        return false;
    if (pak.file.size() == cp::bytes)
        return true;
    // The size is tested first, which guarantees enough bytes for the comparison. The - 1 leaves
    // out the terminating null of the signature literal.
    if (pak.file.size() == dexdrive::header_bytes + cp::bytes &&
        std::equal(pak.file.begin(), pak.file.begin() + sizeof dexdrive::signature - 1,
                   dexdrive::signature)) {
        pak.offset = dexdrive::header_bytes;
        return true;
    }
    why = name + " is " + std::to_string(pak.file.size()) + " bytes, not a controller pak (" +
          std::to_string(cp::bytes) + ") or a DexDrive file (" +
          std::to_string(dexdrive::header_bytes + cp::bytes) +
          "); cd64-save convert --to cart takes a pak out of other files";
    return false;
}

// Two digits at most, so stoi can neither throw nor overflow. Text that is not a number leaves 0,
// which the range test then refuses along with "0" and "17"; "07" is accepted as 7.
bool note_number(const std::string& text, unsigned& number, std::string& why) {
    number = 0;
    bool digits =
        !text.empty() && text.size() <= 2 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        number = static_cast<unsigned>(std::stoi(text));
    if (number < 1 || number > cp::note_count) {
        why = "NOTE is a note's number, 1-16 (pak list shows them), not '" + text + "'";
        return false;
    }
    return true;
}

int pak_command(const save_request& request, std::ostream& out, std::ostream& err) {
    const std::string& name = request.operands[0];
    pak_file file;
    std::string why;
    // format comes before the common read because it is the one action whose file need not exist.
    if (request.action == pak_action::format) {
        // A new file starts as one bare pak of zeros, all of which put then replaces. An existing
        // file must already be a pak or a DexDrive file, so a mistyped name of some other file is
        // refused, and a DexDrive header survives formatting.
        if (!std::filesystem::exists(name))
            file.file.assign(cp::bytes, 0);
        else if (!read_pak_file(name, file, why))
            return fail(err, why);
        file.put(formatted_pak());
        if (!write_save_file(name, file.file, why))
            return fail(err, why);
        out << "cd64-save: formatted " << name << ": no notes, " << cp::data_page_count
            << " pages free\n";
        out.flush();
        return out ? 0 : 1;
    }
    if (!read_pak_file(name, file, why))
        return fail(err, why);
    // The actions below change this copy. The file on disk changes only after file.put and
    // write_save_file, so a failure before them leaves it untouched.
    std::vector<uint8_t> pak = file.pak();
    switch (request.action) {
    case pak_action::list:
        out << name << ":\n";
        print_pak_text(pak, "  ", out);
        out.flush();
        return out ? 0 : 1;
    case pak_action::extract: {
        unsigned number = 0;
        if (!note_number(request.operands[1], number, why))
            return fail(err, why);
        pak_report report = check_pak(pak);
        // Looks for the note's own number and not its place in the list: if the pak holds only
        // notes 2 and 5, number 5 is the second item in report.notes.
        auto found = std::find_if(report.notes.begin(), report.notes.end(),
                                  [&](const pak_note& n) { return n.entry.number == number; });
        if (found == report.notes.end())
            return fail(err, name + " holds no note " + std::to_string(number));
        // A note with a broken chain is still listed, but its data could not be gathered in full,
        // so no file is made of it.
        if (!found->whole)
            return fail(err, "note " + std::to_string(number) +
                                 "'s chain is broken: it cannot be taken out whole");
        pak_note_contents note;
        // The note file records the moment of extraction, as the pak's entry is copied separately
        // and supplies no time here.
        note.time = static_cast<uint32_t>(std::time(nullptr));
        note.entry = found->entry.bytes;
        note.data = pak_note_data(pak, *found);
        std::vector<uint8_t> bytes = write_pak_note(note);
        const std::string& target = request.operands[2];
        if (!write_save_file(target, bytes, why))
            return fail(err, why);
        out << "cd64-save: wrote " << target << ": note " << number << ", \""
            << note_name(found->entry) << "\", " << found->pages.size() << " pages\n";
        out.flush();
        return out ? 0 : 1;
    }
    case pak_action::insert: {
        std::vector<uint8_t> bytes;
        if (!read_save_file(request.operands[1], bytes, why))
            return fail(err, why);
        pak_note_contents note;
        if (!read_pak_note(bytes, note, why))
            return fail(err, request.operands[1] + " is not a note file: " + why);
        // If the note cannot go in, this returns before put, so even a partly changed copy would
        // not reach the file.
        if (!pak_insert_note(pak, note.entry, note.data, why))
            return fail(err, "cannot insert " + request.operands[1] + " into " + name + ": " + why);
        file.put(pak);
        if (!write_save_file(name, file.file, why))
            return fail(err, why);
        // note_name takes an entry, so the raw bytes from the note file are wrapped in one for the
        // message.
        pak_note_entry entry{};
        entry.bytes = note.entry;
        out << "cd64-save: inserted \"" << note_name(entry) << "\" into " << name << ": "
            << note.data.size() / cp::page_bytes << " pages\n";
        out.flush();
        return out ? 0 : 1;
    }
    case pak_action::remove: {
        unsigned number = 0;
        if (!note_number(request.operands[1], number, why))
            return fail(err, why);
        if (!pak_delete_note(pak, number, why))
            return fail(err, name + ": " + why);
        file.put(pak);
        if (!write_save_file(name, file.file, why))
            return fail(err, why);
        out << "cd64-save: deleted note " << number << " from " << name << "\n";
        out.flush();
        return out ? 0 : 1;
    }
    // The exit status follows the result: 0 for a sound pak or one that repair made sound, 1
    // otherwise, so scripts can test it. The flaws go to out, not err, as they are the answer that
    // was asked for.
    case pak_action::check: {
        pak_report report = check_pak(pak);
        for (const std::string& flaw : report.flaws)
            out << name << ": " << flaw << "\n";
        if (report.sound()) {
            out << name << ": passes check\n";
            out.flush();
            return out ? 0 : 1;
        }
        if (!request.repair) {
            out << name << ": fails check (--repair fixes what can be fixed)\n";
            return 1;
        }
        // Kept to see whether repair_pak altered anything. If the bytes are the same, the file is
        // not rewritten and the check has failed.
        std::vector<uint8_t> damaged = pak;
        for (const std::string& line : repair_pak(pak))
            out << name << ": repair: " << line << "\n";
        if (pak == damaged) {
            out << name << ": still fails check\n";
            out.flush();
            return 1;
        }
        // A repair that fixes only some flaws is written too. The second check then lists those
        // that remain, and the status is 1 although the file has changed.
        file.put(pak);
        if (!write_save_file(name, file.file, why))
            return fail(err, why);
        pak_report after = check_pak(pak);
        for (const std::string& flaw : after.flaws)
            out << name << ": still: " << flaw << "\n";
        out << name << (after.sound() ? ": repaired, passes check\n" : ": still fails check\n");
        out.flush();
        return after.sound() && out ? 0 : 1;
    }
    // format has returned before the switch; the label is here so that every action is named and a
    // compiler can point out a new one.
    case pak_action::format:
        break;
    }
    return 0;
}

} // namespace

// Shared by info, which indents by four spaces under a pak's number, and pak list, which indents
// by two. It only reads the pak, and damage appears as text instead of stopping the report.
void print_pak_text(pak_bytes pak, const std::string& indent, std::ostream& out) {
    pak_report report = check_pak(pak);
    out << indent << "ID block at 0x20, 0x60, 0x80, 0xC0:";
    for (size_t i = 0; i < report.id_blocks.size(); ++i)
        out << (i ? ", " : " ") << id_state_words(report.id_blocks[i]);
    // The copy's sum comes before the comparison: a copy with a bad sum is reported as that alone,
    // and "differs" means that its sum is good but its content is not the main table's.
    out << "\n"
        << indent << "index table (page 1): " << (report.index_sum_good ? "sum good" : "bad sum")
        << "; its copy (page 2): "
        << (!report.index_copy_sum_good ? "bad sum"
            : report.index_copy_equal   ? "sum good, the same"
                                        : "sum good, differs")
        << "\n";
    for (const pak_note& note : report.notes) {
        out << indent << "note " << note.entry.number << ": " << game_code_words(note.entry)
            << ", publisher " << printable(std::span<const uint8_t>(note.entry.bytes.data() + 4, 2))
            << ", \"" << note_name(note.entry) << "\", " << note.pages.size() << " pages from page "
            << note.entry.first_page() << (note.whole ? "" : " (broken)") << "\n";
    }
    if (report.notes.empty())
        out << indent << "no notes\n";
    out << indent << "free pages: " << report.free_pages << " of " << cp::data_page_count << "\n";
    for (const std::string& flaw : report.flaws)
        out << indent << "flaw: " << flaw << "\n";
}

// The entry point for a parsed request; the result is the process's exit status. The commands
// index operands and use the required options without testing them, so the request must have
// passed parse_save_command_line with the run result.
int run_save_request(const save_request& request, std::ostream& out, std::ostream& err) {
    switch (request.command) {
    case save_command::info:
        return info(request, out, err);
    case save_command::convert:
        return convert(request, out, err);
    case save_command::split:
        return split(request, out, err);
    case save_command::merge:
        return merge(request, out, err);
    case save_command::pak:
        return pak_command(request, out, err);
    }
    return 1;
}
