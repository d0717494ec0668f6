// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/rom_dat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

namespace {

// Reads a DAT's XML into a rom_dat and answers lookups by MD5. open_run_dat picks the path and
// calls load_dat, which reads the file and hands its text to parse_dat; that looks for NUL bytes,
// lets pugixml parse, and walks the games through take_datafile and take_rom. A refusal travels
// back as false with why set, and parse_dat then empties whatever was filled in. Digests are
// stored in upper case, so find_in_dat raises its argument's case before it searches by_md5. That
// index holds positions in games and roms, so it is valid only while those vectors keep their
// order.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

size_t line_at(std::string_view text, ptrdiff_t offset) {
    if (offset < 0)
        return 0;
    size_t end = std::min(text.size(), static_cast<size_t>(offset));
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + end, '\n'));
}

// The length must match exactly, so an attribute that is present but empty fails too: a crc of ""
// has 0 digits, not 8.
bool hex_of(const std::string& text, size_t digits) {
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

// One digest attribute of a <rom>. The pointer to member says where take_rom stores the value, so
// a single loop checks and fills all the digests.
struct hex_attribute {
    const char* name;
    std::string dat_rom::*field;
    size_t digits;
};

constexpr hex_attribute hex_attributes[] = {
    {"crc", &dat_rom::crc, 8},
    {"md5", &dat_rom::md5, 32},
    {"sha1", &dat_rom::sha1, 40},
};

// One <rom/>; false with why set for an attribute the layout does not allow.
bool take_rom(pugi::xml_node node, size_t line, dat_rom& rom, std::string& why) {
    rom.name = node.attribute("name").value();
    rom.status = node.attribute("status").value();
    // A missing size leaves rom.size without a value; one that is present must parse in full.
    if (pugi::xml_attribute size = node.attribute("size")) {
        std::string_view digits = size.value();
        uint64_t bytes = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
        // from_chars stops at the first character that is no digit, so end must reach the end of
        // the text: "12k" parses as 12 with end at the k, and is refused. A leading sign or space,
        // and a number too large for 64 bits, come back as an error.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            why = "line " + std::to_string(line) + ": the size of a <rom> is \"" +
                  std::string(digits) + "\", not a number of bytes";
            return false;
        }
        rom.size = bytes;
    }
    for (const auto& attribute : hex_attributes) {
        pugi::xml_attribute found = node.attribute(attribute.name);
        if (!found)
            continue;
        std::string value = found.value();
        if (!hex_of(value, attribute.digits)) {
            why = "line " + std::to_string(line) + ": the " + attribute.name + " of a <rom> is \"" +
                  value + "\", not " + std::to_string(attribute.digits) + " hex digits";
            return false;
        }
        rom.*attribute.field = upper(value);
    }
    return true;
}

// Fills dat as it goes, so on false the games before the bad one are already in it and the caller
// has to clear it. text must be the buffer the document was parsed from, since the nodes' offsets
// are turned into line numbers in it.
bool take_datafile(std::string_view text, const pugi::xml_document& document, rom_dat& dat,
                   std::string& why) {
    pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "datafile") != 0) {
        why = "line " + std::to_string(line_at(text, root.offset_debug())) + ": its root is <" +
              root.name() + ">, where a DAT has <datafile>";
        return false;
    }
    // A DAT without a header is accepted: pugixml gives a null node for the missing child, whose
    // child_value is an empty string.
    dat.name = root.child("header").child_value("name");
    for (pugi::xml_node node : root.children()) {
        // MAME's DATs, in the same layout, call a game a machine.
        if (std::strcmp(node.name(), "game") != 0 && std::strcmp(node.name(), "machine") != 0)
            continue;
        dat_game game;
        game.line = line_at(text, node.offset_debug());
        game.name = node.attribute("name").value();
        if (game.name.empty()) {
            why = "line " + std::to_string(game.line) + ": a <" + node.name() + "> without a name";
            return false;
        }
        for (pugi::xml_node rom_node : node.children("rom")) {
            dat_rom rom;
            if (!take_rom(rom_node, line_at(text, rom_node.offset_debug()), rom, why))
                return false;
            game.roms.push_back(std::move(rom));
        }
        // Taken before the game is added, so it is the position the game is about to get. With two
        // games already in, the second rom of the third is indexed as {2, 1}.
        size_t index = dat.games.size();
        // try_emplace leaves a key that exists alone, so of two roms with one MD5 the earlier
        // stays. A rom without an MD5 is kept in its game but cannot be found by digest.
        for (size_t i = 0; i < game.roms.size(); ++i)
            if (!game.roms[i].md5.empty())
                dat.by_md5.try_emplace(game.roms[i].md5, index, i);
        // Moved only after the loop above, which still reads game.roms.
        dat.games.push_back(std::move(game));
    }
    return true;
}

// Leaves path alone, because load_dat sets it before parse_dat clears the rest.
void clear(rom_dat& dat) {
    dat.name.clear();
    dat.games.clear();
    dat.by_md5.clear();
}

} // namespace

bool parse_dat(std::string_view text, rom_dat& dat, std::string& why) {
    // Lets a dat be filled a second time, and leaves it empty when the text is refused before the
    // first game is read.
    clear(dat);
    // The parser would take a NUL for the end of the text, and the rest
    // unread: the DAT would not be read whole.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
        why = "line " + std::to_string(line_at(text, static_cast<ptrdiff_t>(nul))) +
              " holds a NUL byte, which no XML file does";
        return false;
    }
    pugi::xml_document document;
    // The default options: the five entities of XML and character
    // references only, nothing fetched or expanded from a DTD.
    pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        why = "line " + std::to_string(line_at(text, parsed.offset)) + " is not XML (" +
              parsed.description() + ")";
        return false;
    }
    if (!take_datafile(text, document, dat, why)) {
        clear(dat);
        return false;
    }
    return true;
}

dat_load load_dat(const std::string& path, rom_dat& dat, std::string& why) {
    // Recorded before anything can fail, so the path is set even when the DAT is missing or
    // unusable.
    dat.path = path;
    std::string text;
    if (dat_load load = read_text_file(path, text, why); load != dat_load::loaded)
        return load;
    return parse_dat(text, dat, why) ? dat_load::loaded : dat_load::unusable;
}

dat_outcome open_run_dat(const char* program, const std::optional<std::string>& named, rom_dat& dat,
                         std::ostream& out, std::ostream& err) {
    const char* variable = std::getenv(dat_variable);
    // A variable set to an empty string counts as not set. Where named has a value it wins, and
    // the variable's own value plays no part.
    if (!named && !(variable && *variable))
        return dat_outcome::none;
    std::string path = named ? *named : variable;
    std::string why;
    dat_load load = load_dat(path, dat, why);
    if (load == dat_load::loaded)
        return dat_outcome::read;
    // What was printed so far then comes before the complaint when both streams go to one
    // terminal.
    out.flush();
    const char* then = named ? "\n" : ": going on without it\n";
    switch (load) {
    case dat_load::loaded:
        break;
    case dat_load::missing:
        err << program << ": no DAT at " << path
            << (named ? " (named by --catalog)" : " (named by $" + std::string(dat_variable) + ")")
            << then;
        break;
    case dat_load::unusable:
        err << program << ": the DAT " << path << " cannot be used, " << why << then;
        break;
    }
    return named ? dat_outcome::refused : dat_outcome::none;
}

// Only the path's characters are lowered, so the endings passed to the lambda must be in lower
// case. The size test is strict: a path that is just ".dat" does not count, and a shorter one
// never reaches the subtraction from path.end().
bool names_a_dat(std::string_view path) {
    auto ends_with = [&](std::string_view ending) {
        return path.size() > ending.size() &&
               std::equal(
                   ending.begin(), ending.end(), path.end() - ending.size(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return ends_with(".dat") || ends_with(".xml");
}

// The pointers in the result point into dat.games, so they hold only while dat lives and its games
// are not changed.
std::optional<dat_match> find_in_dat(const rom_dat& dat, const std::string& md5) {
    auto found = dat.by_md5.find(upper(md5));
    if (found == dat.by_md5.end())
        return std::nullopt;
    const dat_game& game = dat.games[found->second.first];
    return dat_match{&game, &game.roms[found->second.second]};
}
