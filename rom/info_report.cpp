#include "rom/info_report.h"

#include "n64/rom_header.h"
#include "rom/good_tags.h"
#include "rom/save_advice.h"
#include "rom/shown_text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct info_field {
    const char* label;     // the text's key
    const char* json_name; // the JSON object's key
    std::string text;      // the value as the text shows it
    std::string json;      // the value as JSON
};

std::string hex_bytes(const uint8_t* bytes, size_t count) {
    std::string text;
    char one[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(one, sizeof one, "%s%02X", i ? " " : "", bytes[i]);
        text += one;
    }
    return text;
}

std::string hex_word(uint32_t word) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

std::string mbit_text(size_t bytes) {
    char text[32];
    if (bytes % (1 << 17) == 0)
        std::snprintf(text, sizeof text, "%zu", bytes >> 17);
    else
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(bytes) / (1 << 17));
    return text;
}

std::string json_list(const std::vector<std::string>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            text += ',';
        text += json_string(items[i]);
    }
    return text + "]";
}

std::string letter_text(char letter, const char* meaning) {
    return std::string(1, letter) + " " + (meaning ? meaning : "unknown");
}

void add(std::vector<info_field>& fields, const char* label, const char* json_name,
         const std::string& text) {
    fields.push_back({label, json_name, text, json_string(text)});
}

// A list on one line, "a, b", and as a JSON array; nothing when empty.
void add_list(std::vector<info_field>& fields, const char* label, const char* json_name,
              const std::vector<std::string>& items) {
    if (items.empty())
        return;
    std::string text;
    for (const auto& item : items) {
        if (!text.empty())
            text += ", ";
        text += item;
    }
    fields.push_back({label, json_name, text, json_list(items)});
}

void add_catalogue_fields(const rom_facts& facts, bool catalogue_read,
                          std::vector<info_field>& fields) {
    if (!catalogue_read)
        return;
    const catalogue_entry* entry = facts.entry ? facts.entry : facts.trimmed_entry;
    if (!entry) {
        if (facts.crc_entry)
            add(fields, "catalogue", "catalogue_crc_match",
                "no entry has this MD5; " + facts.crc_entry->good_name +
                    " has these header CRCs, and the bytes differ from its known dump "
                    "(another revision, a hack or a bad dump)");
        else
            add(fields, "catalogue", "catalogue", "no entry has this MD5 or these header CRCs");
        return;
    }
    std::string name = entry->good_name;
    if (facts.trimmed_entry)
        name +=
            " (the first " + std::to_string(facts.tail.kept_bytes) + " bytes: an overdump of it)";
    add(fields, "catalogue", facts.trimmed_entry ? "catalogue_trimmed" : "catalogue", name);
    std::vector<std::string> tags;
    for (const good_tag_row* tag : tags_of(entry->good_name))
        tags.push_back(std::string(tag->opening) + "] " + tag->meaning);
    add_list(fields, "tags", "tags", tags);
    std::vector<std::string> saves = save_advice(entry->save_type, entry->mempak);
    if (saves.empty())
        saves.push_back("the catalogue does not say");
    for (size_t i = 0; i < saves.size(); ++i)
        fields.push_back({i ? "" : "save", i ? nullptr : "save", saves[i], json_list(saves)});
    std::vector<std::string> extras;
    if (entry->rumble == "Yes")
        extras.push_back("rumble pak");
    if (entry->transferpak == "Yes")
        extras.push_back("transfer pak");
    add_list(fields, "accessories", "accessories", extras);
    if (!entry->players.empty())
        add(fields, "players", "players", entry->players);
}

std::vector<info_field> info_fields(const rom_facts& facts, bool catalogue_read) {
    const image_file& image = *facts.image;
    const std::vector<uint8_t>& bytes = image.native;
    std::vector<info_field> fields;
    add(fields, "file", "file", image.name);
    std::string first = hex_bytes(image.first_bytes, image.first_byte_count);
    if (image.order)
        add(fields, "byte order", "byte_order",
            std::string(n64_byte_order_info(*image.order).name) + " (" + first + ")");
    else
        add(fields, "byte order", "byte_order",
            "not an N64 ROM image" + (first.empty() ? "" : " (" + first + ")"));
    fields.back().json =
        "{\"order\":" +
        (image.order ? json_string(n64_byte_order_info(*image.order).extension) : "null") +
        ",\"first_bytes\":" + json_string(first) + "}";
    fields.push_back({"size", "size",
                      std::to_string(bytes.size()) + " bytes, " + mbit_text(bytes.size()) + " Mbit",
                      std::to_string(bytes.size())});
    if (facts.has_header) {
        add(fields, "title", "title", n64_title(bytes));
        std::string code = n64_game_code(bytes);
        add(fields, "game code", "game_code",
            code + " (" + letter_text(code[0], n64_media_name(code[0])) + ", game " +
                code.substr(1, 2) + ", " + letter_text(code[3], n64_region_name(code[3])) + ")");
        fields.back().json = json_string(code);
        fields.push_back({"version", "version", std::to_string(bytes[n64_header::version_offset]),
                          std::to_string(bytes[n64_header::version_offset])});
        std::string boot =
            facts.boot_chip ? std::string(cic_info(*facts.boot_chip).name) : std::string("unknown");
        add(fields, "boot code", "boot_code",
            boot + " (CRC-32 " + hex_word(facts.boot_code_crc) + ")");
        fields.back().json = "{\"chip\":" + (facts.boot_chip ? json_string(boot) : "null") +
                             ",\"crc32\":" + json_string(hex_word(facts.boot_code_crc)) + "}";
        std::string stored = crc_pair_text(facts.stored);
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
        add(fields, "header CRCs", "header_crcs", check);
        fields.back().json =
            "{\"stored\":" + json_string(stored) + ",\"computed\":" +
            (facts.check_chip ? json_string(crc_pair_text(facts.computed)) : std::string("null")) +
            ",\"chip\":" +
            (facts.check_chip ? json_string(cic_info(*facts.check_chip).name)
                              : std::string("null")) +
            ",\"match\":" + (facts.crcs_match ? "true" : "false") + "}";
    }
    const char* of = image.order ? "" : " (of the bytes as they are)";
    add(fields, "CRC-32", "crc32", hex_word(image.digests.crc32) + of);
    fields.back().json = json_string(hex_word(image.digests.crc32));
    add(fields, "MD5", "md5", hex_digest(image.digests.md5) + of);
    fields.back().json = json_string(hex_digest(image.digests.md5));
    add(fields, "SHA-1", "sha1", hex_digest(image.digests.sha1) + of);
    fields.back().json = json_string(hex_digest(image.digests.sha1));
    if (facts.tail.kind != overdump_kind::none) {
        add(fields, "overdump", "overdump", overdump_text(facts));
        fields.back().json = "{\"text\":" + json_string(overdump_text(facts)) +
                             ",\"kept_bytes\":" + std::to_string(facts.tail.kept_bytes) +
                             ",\"trimmed_md5\":" + json_string(hex_digest(facts.trimmed_md5)) + "}";
    }
    add_catalogue_fields(facts, catalogue_read, fields);
    return fields;
}

} // namespace

void print_info_text(const rom_facts& facts, bool catalogue_read, std::ostream& out) {
    std::vector<info_field> fields = info_fields(facts, catalogue_read);
    // One width for every file, so that several files line up.
    constexpr size_t width = sizeof "accessories" - 1;
    for (const auto& field : fields) {
        std::string label = field.label;
        std::string key = label.empty() ? std::string() : label + ":";
        out << key << std::string(width + 2 - key.size(), ' ') << terminal_text(field.text) << "\n";
    }
}

void print_info_json(const rom_facts& facts, bool catalogue_read, std::ostream& out) {
    std::string object = "{";
    for (const auto& field : info_fields(facts, catalogue_read)) {
        if (!field.json_name)
            continue; // a further line of a field already written whole
        if (object.size() > 1)
            object += ',';
        object += json_string(field.json_name);
        object += ':';
        object += field.json;
    }
    out << object << "}\n";
}
