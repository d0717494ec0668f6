// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/rom_catalogue.h"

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

enum class resolution : uint8_t { waiting, on_the_chain, done };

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

// Resolves written[index] and every entry its RefMD5 chain passes through
// that is not resolved yet, each once: an entry takes each key it does not
// set from its RefMD5's entry as resolved, which holds the key of the
// nearest entry down the chain that sets it. The order of entries in the
// file does not matter.
bool resolve(const std::vector<catalogue_entry>& written,
             const std::unordered_map<std::string, size_t>& by_md5, size_t index,
             std::vector<catalogue_entry>& resolved, std::vector<resolution>& state,
             std::string& why) {
    std::vector<size_t> chain;
    size_t at = index;
    while (state[at] == resolution::waiting) {
        state[at] = resolution::on_the_chain;
        chain.push_back(at);
        const std::string& next = written[at].ref_md5;
        if (next.empty())
            break;
        auto found = by_md5.find(next);
        if (found == by_md5.end()) {
            why = "the entry " + written[at].md5 + " has RefMD5=" + next + ", which names no entry";
            return false;
        }
        if (state[found->second] == resolution::on_the_chain) {
            why = "the RefMD5 of " + written[index].md5 + " leads into a loop at " + next;
            return false;
        }
        at = found->second;
    }
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        catalogue_entry& entry = resolved[*link];
        entry = written[*link];
        if (!entry.ref_md5.empty()) {
            const catalogue_entry& base = resolved[by_md5.at(entry.ref_md5)];
            for (const auto& row : inherited_keys)
                if ((entry.*row.field).empty())
                    entry.*row.field = base.*row.field;
        }
        state[*link] = resolution::done;
    }
    return true;
}

// libinih reads a line into a buffer of INI_MAX_LINE bytes, the line's end
// and a NUL included, and takes what does not fit as the next line: a
// longer line would be cut or misread, so it is refused before parsing.
constexpr size_t longest_line = INI_MAX_LINE - 3;

bool lines_fit(const std::string& text, std::string& why) {
    size_t number = 1;
    for (size_t start = 0; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t length = end - start;
        if (length > 0 && text[end - 1] == '\r')
            --length;
        if (length > longest_line) {
            why = "line " + std::to_string(number) + " is " + std::to_string(length) +
                  " characters long, more than the " + std::to_string(longest_line) +
                  " a catalogue line may have";
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool finish(rom_catalogue& catalogue, int error_line, std::string& why) {
    if (error_line != 0) {
        why = "line " + std::to_string(error_line) + " is not INI";
        return false;
    }
    const std::vector<catalogue_entry> written = catalogue.entries;
    std::vector<resolution> state(written.size(), resolution::waiting);
    for (size_t i = 0; i < written.size(); ++i) {
        if (!resolve(written, catalogue.by_md5, i, catalogue.entries, state, why))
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
    if (!lines_fit(text, why))
        return false;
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
    std::string text;
    if (catalogue_load load = read_text_file(path, text, why); load != catalogue_load::loaded)
        return load;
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
