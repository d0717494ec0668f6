// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/info_report.h"

#include "n64/rom_header.h"
#include "rom/good_tags.h"
#include "rom/save_advice.h"
#include "rom/shown_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the facts about one image into its report, as aligned text or as one JSON object.
// info_fields is the single list of fields, each row with a label, a JSON key and a function;
// print_info_text and print_info_json walk it in order and call each function with the facts and
// whether a catalogue was read. A function gives both forms of its value, lines of text and ready
// JSON, or nothing, which leaves the field out of both reports.
std::string hex_bytes(const uint8_t* bytes, size_t count) {
    std::string text;
    char byte[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", bytes[i]);
        text += byte;
    }
    return text;
}

std::string hex_word(uint32_t word) {
    // Room for eight digits and the closing null. Leading zeros are kept: 0x1F gives "0000001F".
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

// One Mbit is 1 << 17 = 131072 bytes. A whole number is shown without decimals: 8388608 bytes give
// "64", while 100000 give "0.76".
std::string mbit_text(size_t bytes) {
    char text[32];
    if (bytes % (1 << 17) == 0)
        std::snprintf(text, sizeof text, "%zu", bytes >> 17);
    else
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(bytes) / (1 << 17));
    return text;
}

// The items come as plain text and are quoted here, so a caller must not quote them first. An
// empty list gives "[]".
std::string json_list(const std::vector<std::string>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            text += ',';
        text += json_string(items[i]);
    }
    return text + "]";
}

// A null meaning stands for a letter without a known name: 'X' then gives "X unknown".
std::string letter_text(char letter, const char* meaning) {
    return std::string(1, letter) + " " + (meaning ? meaning : "unknown");
}

// The same text serves both reports, quoted for JSON. Where the JSON is a number, an object or a
// different string, the overload below takes it separately.
info_value one(const std::string& text) {
    return {{text}, json_string(text)};
}

// json goes into the object as it stands, so it must already be valid JSON, quotes included.
info_value one(const std::string& text, std::string json) {
    return {{text}, std::move(json)};
}

// A list on one line, "a, b", and as a JSON array; nothing when empty.
std::optional<info_value> listed(const std::vector<std::string>& items) {
    if (items.empty())
        return std::nullopt;
    std::string text;
    for (const auto& item : items) {
        if (!text.empty())
            text += ", ";
        text += item;
    }
    return one(text, json_list(items));
}

// The entry the catalogue has for the image, by its MD5 whole or trimmed.
const catalogue_entry* entry_of(const rom_facts& facts, bool catalogue_read) {
    if (!catalogue_read)
        return nullptr;
    // The entry for the whole image goes before the trimmed one. A match by header CRCs alone is
    // not used, because the bytes differ and the tags and save type might not hold for them.
    return facts.entry ? facts.entry : facts.trimmed_entry;
}

std::optional<info_value> file_value(const rom_facts& facts, bool) {
    return one(facts.image->name);
}

std::optional<info_value> byte_order_value(const rom_facts& facts, bool) {
    const image_file& image = *facts.image;
    std::string first = hex_bytes(image.first_bytes, image.first_byte_count);
    // Both keys are written in either case, with null as the order of a file that is no image.
    std::string json =
        "{\"order\":" +
        (image.order ? json_string(n64_byte_order_info(*image.order).extension) : "null") +
        ",\"first_bytes\":" + json_string(first) + "}";
    if (image.order)
        return one(std::string(n64_byte_order_info(*image.order).name) + " (" + first + ")", json);
    // An empty file has no first bytes, and then the brackets are left out as well.
    return one("not an N64 ROM image" + (first.empty() ? "" : " (" + first + ")"), json);
}

std::optional<info_value> size_value(const rom_facts& facts, bool) {
    uint64_t size = facts.image->size;
    // The JSON is the bare count of bytes, as a number; only the text adds the Mbit.
    return one(std::to_string(size) + " bytes, " + mbit_text(size) + " Mbit", std::to_string(size));
}

std::optional<info_value> title_value(const rom_facts& facts, bool) {
    if (!facts.has_header)
        return std::nullopt;
    return one(n64_title(facts.image->native));
}

std::optional<info_value> game_code_value(const rom_facts& facts, bool) {
    if (!facts.has_header)
        return std::nullopt;
    std::string code = n64_game_code(facts.image->native);
    // The text takes the code apart: "NSME" shows N and E with their names and SM as the game. The
    // JSON keeps the code whole.
    return one(code + " (" + letter_text(code[0], n64_media_name(code[0])) + ", game " +
                   code.substr(1, 2) + ", " + letter_text(code[3], n64_region_name(code[3])) + ")",
               json_string(code));
}

std::optional<info_value> version_value(const rom_facts& facts, bool) {
    if (!facts.has_header)
        return std::nullopt;
    // A single byte, so the number is from 0 to 255, and it goes into the JSON unquoted.
    std::string version = std::to_string(facts.image->native[n64_header::version_offset]);
    return one(version, version);
}

std::optional<info_value> boot_code_value(const rom_facts& facts, bool) {
    if (!facts.has_header)
        return std::nullopt;
    // An unknown boot code still shows its CRC-32, by which it can be told from others. The JSON
    // then has null for the chip, not the word "unknown".
    std::string boot =
        facts.boot_chip ? std::string(cic_info(*facts.boot_chip).name) : std::string("unknown");
    return one(boot + " (CRC-32 " + hex_word(facts.boot_code_crc) + ")",
               "{\"chip\":" + (facts.boot_chip ? json_string(boot) : "null") +
                   ",\"crc32\":" + json_string(hex_word(facts.boot_code_crc)) + "}");
}

std::optional<info_value> header_crcs_value(const rom_facts& facts, bool) {
    if (!facts.has_header)
        return std::nullopt;
    std::string stored = crc_pair_text(facts.stored);
    // Three cases: nothing to check, no boot code's check that gives the stored pair, and a check
    // with computed values. In the last, a missing boot_chip means that check_chip was found by
    // trial, which the text says.
    std::string check;
    if (!facts.checked_area)
        check = stored + ", nothing to check: the image is shorter than 0x1000 bytes";
    else if (!facts.check_chip)
        check = stored + ", no boot code's check of the bytes gives them";
    else
        check = stored + ", computed " + crc_pair_text(facts.computed) + " (" +
                cic_info(*facts.check_chip).name +
                (facts.boot_chip ? "" : ", found by trying every boot code") +
                "): " + (facts.crcs_match ? "match" : "MISMATCH");
    // The four keys are written in each of these cases, with null for computed and chip when there
    // is no check_chip, so a program reading them need not test whether they are there.
    return one(check, "{\"stored\":" + json_string(stored) + ",\"computed\":" +
                          (facts.check_chip ? json_string(crc_pair_text(facts.computed))
                                            : std::string("null")) +
                          ",\"chip\":" +
                          (facts.check_chip ? json_string(cic_info(*facts.check_chip).name)
                                            : std::string("null")) +
                          ",\"match\":" + (facts.crcs_match ? "true" : "false") + "}");
}

// A digest: the text says when it is of bytes in no N64 order.
info_value digest_value(const rom_facts& facts, const std::string& hex) {
    // The JSON stays the bare hex; a program learns the same from the byte_order field, whose
    // order is then null.
    return one(hex + (facts.image->order ? "" : " (of the bytes as they are)"), json_string(hex));
}

std::optional<info_value> crc32_value(const rom_facts& facts, bool) {
    return digest_value(facts, hex_word(facts.image->digests.crc32));
}

std::optional<info_value> md5_value(const rom_facts& facts, bool) {
    return digest_value(facts, hex_digest(facts.image->digests.md5));
}

std::optional<info_value> sha1_value(const rom_facts& facts, bool) {
    return digest_value(facts, hex_digest(facts.image->digests.sha1));
}

std::optional<info_value> overdump_value(const rom_facts& facts, bool) {
    if (facts.tail.kind == overdump_kind::none)
        return std::nullopt;
    // kept_bytes is the length without the tail, and trimmed_md5 covers just those first bytes.
    return one(overdump_text(facts),
               "{\"text\":" + json_string(overdump_text(facts)) +
                   ",\"kept_bytes\":" + std::to_string(facts.tail.kept_bytes) +
                   ",\"trimmed_md5\":" + json_string(hex_digest(facts.trimmed_md5)) + "}");
}

// The DAT's name for the image, which users know it by.
std::optional<info_value> dat_name_value(const rom_facts& facts, bool) {
    // Without a DAT the field is left out; with one that has no match the text says so and the
    // JSON is null, so the two cases can be told apart.
    if (!facts.dat)
        return std::nullopt;
    if (facts.in_dat)
        return one(facts.in_dat->game->name);
    if (facts.trimmed_in_dat)
        return one(facts.trimmed_in_dat->game->name + " (the first " +
                       std::to_string(facts.tail.kept_bytes) + " bytes: an overdump of it)",
                   json_string(facts.trimmed_in_dat->game->name));
    return one("no game of the DAT has this MD5", "null");
}

std::optional<info_value> catalogue_value(const rom_facts& facts, bool catalogue_read) {
    // When a catalogue was read, exactly one of the three catalogue fields has a value: the
    // trimmed entry goes first, then the entry for the whole MD5, then the match by header CRCs,
    // and failing those the words that nothing matched. The conditions here and in the next two
    // functions must change together, or a report could show two catalogue lines or none.
    if (!catalogue_read || facts.trimmed_entry || (!facts.entry && facts.crc_entry))
        return std::nullopt;
    if (!facts.entry)
        return one("no entry has this MD5 or these header CRCs");
    return one(facts.entry->good_name);
}

std::optional<info_value> catalogue_trimmed_value(const rom_facts& facts, bool catalogue_read) {
    if (!catalogue_read || !facts.trimmed_entry)
        return std::nullopt;
    return one(facts.trimmed_entry->good_name + " (the first " +
               std::to_string(facts.tail.kept_bytes) + " bytes: an overdump of it)");
}

std::optional<info_value> catalogue_crc_match_value(const rom_facts& facts, bool catalogue_read) {
    if (!catalogue_read || facts.entry || facts.trimmed_entry || !facts.crc_entry)
        return std::nullopt;
    return one("no entry has this MD5; " + facts.crc_entry->good_name +
               " has these header CRCs, and the bytes differ from its known dump "
               "(another revision, a hack or a bad dump)");
}

std::optional<info_value> tags_value(const rom_facts& facts, bool catalogue_read) {
    const catalogue_entry* entry = entry_of(facts, catalogue_read);
    if (!entry)
        return std::nullopt;
    std::vector<std::string> tags;
    // An opening has no closing bracket, so it is added here: a name with "[b2]" shows "[b] bad
    // dump", without the number.
    for (const good_tag_row* tag : tags_of(entry->good_name))
        tags.push_back(std::string(tag->opening) + "] " + tag->meaning);
    return listed(tags);
}

// One line for each memory to back up.
std::optional<info_value> save_value(const rom_facts& facts, bool catalogue_read) {
    const catalogue_entry* entry = entry_of(facts, catalogue_read);
    if (!entry)
        return std::nullopt;
    std::vector<std::string> saves = save_advice(entry->save_type, entry->mempak);
    // An entry without advice still gets a line, so that a gap in the catalogue is not read as a
    // game that saves nothing.
    if (saves.empty())
        saves.push_back("the catalogue does not say");
    return info_value{saves, json_list(saves)};
}

std::optional<info_value> restore_value(const rom_facts& facts, bool catalogue_read) {
    const catalogue_entry* entry = entry_of(facts, catalogue_read);
    if (!entry)
        return std::nullopt;
    // Unlike save_value, this leaves the field out when there is no advice for the save type.
    std::optional<std::string> advice = restore_advice(entry->save_type);
    if (!advice)
        return std::nullopt;
    return one(*advice);
}

std::optional<info_value> accessories_value(const rom_facts& facts, bool catalogue_read) {
    const catalogue_entry* entry = entry_of(facts, catalogue_read);
    if (!entry)
        return std::nullopt;
    std::vector<std::string> extras;
    // Only the exact word "Yes" counts. When neither accessory is named, listed gives nothing and
    // the field is left out.
    if (entry->rumble == "Yes")
        extras.push_back("rumble pak");
    if (entry->transferpak == "Yes")
        extras.push_back("transfer pak");
    return listed(extras);
}

std::optional<info_value> players_value(const rom_facts& facts, bool catalogue_read) {
    const catalogue_entry* entry = entry_of(facts, catalogue_read);
    if (!entry || entry->players.empty())
        return std::nullopt;
    return one(entry->players);
}

} // namespace

// The order of the rows is the order of both reports. Rows may share a label, as the three for the
// catalogue do, but each needs a JSON key of its own, since they go into one object.
const info_field_row info_fields[21] = {
    {"file", "file", file_value},
    {"byte order", "byte_order", byte_order_value},
    {"size", "size", size_value},
    {"title", "title", title_value},
    {"game code", "game_code", game_code_value},
    {"version", "version", version_value},
    {"boot code", "boot_code", boot_code_value},
    {"header CRCs", "header_crcs", header_crcs_value},
    {"CRC-32", "crc32", crc32_value},
    {"MD5", "md5", md5_value},
    {"SHA-1", "sha1", sha1_value},
    {"overdump", "overdump", overdump_value},
    {"name", "dat_name", dat_name_value},
    {"catalogue", "catalogue", catalogue_value},
    {"catalogue", "catalogue_trimmed", catalogue_trimmed_value},
    {"catalogue", "catalogue_crc_match", catalogue_crc_match_value},
    {"tags", "tags", tags_value},
    {"save", "save", save_value},
    {"restore", "restore", restore_value},
    {"accessories", "accessories", accessories_value},
    {"players", "players", players_value},
};

void print_info_text(const rom_facts& facts, bool catalogue_read, std::ostream& out) {
    // The labels are padded to the longest the table has, one width for
    // every file, so that several files line up.
    static const size_t width = [] {
        size_t longest = 0;
        for (const auto& row : info_fields)
            longest = std::max(longest, std::strlen(row.label));
        // Two more than the longest label, for the colon and at least one space, which also keeps
        // the subtraction below from wrapping. "header CRCs" has 11 characters, so the width is 13
        // and "size:" is followed by 8 spaces.
        return longest + 2;
    }();
    for (const auto& row : info_fields) {
        std::optional<info_value> value = row.value(facts, catalogue_read);
        if (!value)
            continue;
        std::string key = std::string(row.label) + ":";
        for (const std::string& line : value->lines) {
            out << key << std::string(width - key.size(), ' ') << terminal_text(line) << "\n";
            key.clear(); // a further line of the field is written under the first
        }
    }
}

void print_info_json(const rom_facts& facts, bool catalogue_read, std::ostream& out) {
    std::string object = "{";
    for (const auto& row : info_fields) {
        std::optional<info_value> value = row.value(facts, catalogue_read);
        if (!value)
            continue;
        // More than the opening brace means that a field was already written, so fields left out
        // cause no stray commas, even when the first rows give nothing.
        if (object.size() > 1)
            object += ',';
        object += json_string(row.json_key);
        object += ':';
        object += value->json;
    }
    // Each image's object ends with a line break, so the output for several files can be read one
    // object at a time.
    out << object << "}\n";
}
