#include "rom/rom_catalogue.h"

#include "platform/regular_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ini.h>

namespace {

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct key_field {
    const char* key;
    std::string catalogue_entry::*field;
};

// The keys an entry may take from the entry its RefMD5 names.
constexpr key_field inherited_keys[] = {
    {"GoodName", &catalogue_entry::good_name}, {"CRC", &catalogue_entry::crc},
    {"SaveType", &catalogue_entry::save_type}, {"Mempak", &catalogue_entry::mempak},
    {"Rumble", &catalogue_entry::rumble},      {"Transferpak", &catalogue_entry::transferpak},
    {"Players", &catalogue_entry::players},
};

struct parse_state {
    rom_catalogue* catalogue;
    std::string current; // the section being read
    size_t index = 0;
};

int take_key(void* user, const char* section, const char* name, const char* value) {
    auto* state = static_cast<parse_state*>(user);
    if (*section == '\0')
        return 1; // a key before the first entry belongs to none: the file's own notes
    rom_catalogue& catalogue = *state->catalogue;
    // Some sections of Debian's file carry a space after the digest.
    std::string md5 = upper(section);
    while (!md5.empty() && std::isspace(static_cast<unsigned char>(md5.back())))
        md5.pop_back();
    if (state->catalogue->entries.empty() || md5 != state->current) {
        auto [at, added] = catalogue.by_md5.try_emplace(md5, catalogue.entries.size());
        if (added) {
            catalogue.entries.push_back(catalogue_entry{});
            catalogue.entries.back().md5 = md5;
        }
        state->current = md5;
        state->index = at->second;
    }
    catalogue_entry& entry = catalogue.entries[state->index];
    if (std::strcmp(name, "RefMD5") == 0) {
        entry.ref_md5 = upper(value);
        while (!entry.ref_md5.empty() &&
               std::isspace(static_cast<unsigned char>(entry.ref_md5.back())))
            entry.ref_md5.pop_back();
        return 1;
    }
    for (const auto& row : inherited_keys)
        if (std::strcmp(name, row.key) == 0)
            entry.*row.field = value;
    return 1;
}

// Follows the chain of RefMD5 from written[index] to its end, taking each
// key from the first entry that sets it; written are the entries as the
// file has them, so the order of entries does not matter.
bool resolve(const std::vector<catalogue_entry>& written,
             const std::unordered_map<std::string, size_t>& by_md5, size_t index,
             catalogue_entry& resolved, std::string& why) {
    resolved = written[index];
    std::vector<size_t> chain = {index};
    std::string next = written[index].ref_md5;
    while (!next.empty()) {
        auto found = by_md5.find(next);
        if (found == by_md5.end()) {
            why = "the entry " + written[chain.back()].md5 + " has RefMD5=" + next +
                  ", which names no entry";
            return false;
        }
        if (std::find(chain.begin(), chain.end(), found->second) != chain.end()) {
            why = "the RefMD5 of " + written[index].md5 + " leads into a loop at " + next;
            return false;
        }
        chain.push_back(found->second);
        for (const auto& row : inherited_keys)
            if ((resolved.*row.field).empty())
                resolved.*row.field = written[found->second].*row.field;
        next = written[found->second].ref_md5;
    }
    return true;
}

bool finish(rom_catalogue& catalogue, int error_line, std::string& why) {
    if (error_line != 0) {
        why = "line " + std::to_string(error_line) + " is not INI";
        return false;
    }
    const std::vector<catalogue_entry> written = catalogue.entries;
    for (size_t i = 0; i < written.size(); ++i) {
        if (!resolve(written, catalogue.by_md5, i, catalogue.entries[i], why))
            return false;
        const catalogue_entry& entry = catalogue.entries[i];
        if (entry.good_name.empty()) {
            why = "the entry " + entry.md5 + " has no GoodName";
            return false;
        }
        if (!entry.crc.empty())
            catalogue.by_crc.emplace(upper(entry.crc), i);
    }
    return true;
}

void clear(rom_catalogue& catalogue) {
    catalogue.entries.clear();
    catalogue.by_md5.clear();
    catalogue.by_crc.clear();
}

} // namespace

bool parse_catalogue(const std::string& text, rom_catalogue& catalogue, std::string& why) {
    clear(catalogue);
    if (text.find('\0') != std::string::npos) {
        why = "it holds a NUL byte, which no INI file does";
        return false;
    }
    parse_state state{&catalogue, {}, 0};
    int error_line = ini_parse_string(text.c_str(), take_key, &state);
    if (!finish(catalogue, error_line, why)) {
        clear(catalogue);
        return false;
    }
    return true;
}

catalogue_load load_catalogue(const std::string& path, rom_catalogue& catalogue, std::string& why) {
    catalogue.path = path;
    int64_t length = 0;
    input_refusal refusal = INPUT_OPENED;
    FILE* file = open_regular_file_for_reading(path.c_str(), &length, &refusal);
    if (!file) {
        if (refusal == INPUT_CANNOT_OPEN) {
            why = "there is none";
            return catalogue_load::missing;
        }
        why = input_refusal_words(refusal).clause;
        return catalogue_load::unusable;
    }
    std::string text(static_cast<size_t>(length), '\0');
    bool read = std::fread(text.data(), 1, text.size(), file) == text.size();
    std::fclose(file);
    if (!read) {
        why = "it could not be read to its end";
        return catalogue_load::unusable;
    }
    return parse_catalogue(text, catalogue, why) ? catalogue_load::loaded
                                                 : catalogue_load::unusable;
}

std::string catalogue_path(const char* from_option, const char* from_environment) {
    if (from_option)
        return from_option;
    if (from_environment && *from_environment)
        return from_environment;
    return default_catalogue_path;
}

const catalogue_entry* find_by_md5(const rom_catalogue& catalogue, const std::string& md5) {
    auto found = catalogue.by_md5.find(upper(md5));
    return found == catalogue.by_md5.end() ? nullptr : &catalogue.entries[found->second];
}

const catalogue_entry* find_by_crc(const rom_catalogue& catalogue, uint32_t first,
                                   uint32_t second) {
    char key[18];
    std::snprintf(key, sizeof key, "%08X %08X", first, second);
    auto found = catalogue.by_crc.find(key);
    return found == catalogue.by_crc.end() ? nullptr : &catalogue.entries[found->second];
}
