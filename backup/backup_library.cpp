// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-backup list and check: what the library holds, and whether every
// file of it is still what its manifest says.

#include "backup/backup_run.h"
#include "backup/save_reads.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <sys/stat.h>

using json = nlohmann::ordered_json;

namespace {

// Reports what the library holds and compares its files with their manifests. run_list and
// run_check both open the library, go through its game folders, and combine each manifest with the
// journal's pending entries before printing text or one JSON object. A game whose manifest cannot
// be read makes the result 1 but does not stop the others. files_under gives run_check the files
// really present, to set against the listed ones, while matching_games narrows a list to the name
// asked for and also serves restore through find_games.
bool has_flag(const manifest_entry& e, const char* flag) {
    return std::find(e.flags.begin(), e.flags.end(), flag) != e.flags.end();
}

// Every file under folder (saves/ included), relative to it.
void files_under(const std::string& folder, const std::string& prefix,
                 std::vector<std::string>& out) {
    // prefix is empty on the first call and grows with the depth, so the paths in out stay
    // relative to folder. Sorting makes the order of the output repeatable.
    std::vector<std::string> names = folder_entries(folder + (prefix.empty() ? "" : "/" + prefix));
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        std::string relative = prefix.empty() ? name : prefix + "/" + name;
        struct stat st;
        // lstat does not follow symbolic links, so a link to a directory is recorded as an entry
        // and not descended into, which also rules out endless loops through links. An entry whose
        // lstat fails is recorded too.
        if (::lstat((folder + "/" + relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            files_under(folder, relative, out);
        else
            out.push_back(relative);
    }
}

// An exact name wins over longer ones that start with it: with folders "Abc" and "Abc 2", asking
// for "Abc" gives only the first, while "Ab" gives both. No match gives an empty list, and it is
// for the caller to decide whether several are acceptable.
std::vector<std::string> matching_games(const std::string& library,
                                        const std::optional<std::string>& game) {
    std::vector<std::string> all = game_folders(library);
    if (!game)
        return all;
    for (const auto& name : all)
        if (name == *game)
            return {name};
    std::vector<std::string> prefixed;
    for (const auto& name : all)
        if (name.rfind(*game, 0) == 0)
            prefixed.push_back(name);
    return prefixed;
}

} // namespace

// Makes the file-local search available to run_restore, which needs the same matching rules but
// insists on exactly one result.
std::vector<std::string> find_games(const std::string& library,
                                    const std::optional<std::string>& game) {
    return matching_games(library, game);
}

int run_list(const backup_request& request, backup_context& context) {
    std::ostream& out = *context.out;
    std::string why;
    if (!open_library(context.library, false, why))
        return refused(out, why);
    std::vector<std::string> games = matching_games(context.library, request.game);
    // An empty library is no error when no game was asked for; a name that matches nothing is.
    if (request.game && games.empty()) {
        out << "cd64-backup: no game in " << context.library << " is named " << *request.game
            << " or starts so\n";
        return 1;
    }
    json all = json::array();
    int status = 0;
    for (const auto& name : games) {
        std::string folder = context.library + "/" + name;
        game_manifest manifest;
        if (!read_manifest(folder, manifest, why)) {
            out << "cd64-backup: " << why << "\n";
            status = 1;
            continue;
        }
        std::vector<manifest_entry> pending;
        // Pending entries are shown with the manifest's own, unless their path is already listed,
        // so no pending file appears twice beside its manifest entry. If the journal cannot be
        // read, the list rests on the manifest alone.
        if (read_journal(folder, pending, why))
            for (const auto& e : pending)
                if (std::none_of(manifest.files.begin(), manifest.files.end(),
                                 [&](const manifest_entry& m) { return m.path == e.path; }))
                    manifest.files.push_back(e);
        // These pointers lead into manifest.files, so the journal's entries have to be added
        // before this point: a later push_back could move the elements. Every kind other than
        // "rom" counts as a save version.
        std::vector<const manifest_entry*> roms, versions;
        for (const auto& e : manifest.files)
            (e.kind == "rom" ? roms : versions).push_back(&e);
        // Newest first. The stable sort keeps entries with the same read time in the order of the
        // manifest.
        std::stable_sort(
            versions.begin(), versions.end(),
            [](const manifest_entry* a, const manifest_entry* b) { return a->read > b->read; });
        if (request.json) {
            json g;
            g["folder"] = name;
            g["game"] = manifest.game;
            if (!manifest.dat_name.empty())
                g["dat_name"] = manifest.dat_name;
            g["save"] = manifest.save;
            g["roms"] = json::array();
            for (const auto* r : roms)
                g["roms"].push_back({{"path", r->path},
                                     {"md5", r->md5},
                                     {"size", r->size},
                                     {"verified", r->verified},
                                     {"flags", r->flags}});
            g["versions"] = json::array();
            for (const auto* v : versions) {
                json j = {{"read", v->read}, {"kind", v->kind}};
                // pak is 0 for anything that is not a controller pak, and the key is then left
                // out.
                if (v->pak)
                    j["pak"] = v->pak;
                j["path"] = v->path;
                j["size"] = v->size;
                j["verified"] = v->verified;
                j["flags"] = v->flags;
                g["versions"].push_back(j);
            }
            all.push_back(g);
            continue;
        }
        out << name << "\n";
        for (const auto* r : roms)
            out << "  ROM " << r->path << ", " << grouped(r->size) << " bytes, " << r->verified
                << (has_flag(*r, flag_bad) ? ", bad" : "") << "\n";
        out << "  save: " << (manifest.save.empty() ? "not known" : manifest.save) << "\n";
        for (const auto* v : versions) {
            out << "  " << v->read << "  " << v->kind;
            if (v->pak)
                out << " " << v->pak;
            out << "  " << grouped(v->size) << " bytes  " << v->path;
            for (const auto& f : v->flags)
                out << "  [" << f << "]";
            out << "\n";
        }
    }
    // Printed once after the loop, so that the output is a single object holding all the games
    // that could be read.
    if (request.json)
        out << json{{"library", context.library}, {"games", all}}.dump() << "\n";
    return status;
}

int run_check(const backup_request& request, backup_context& context) {
    std::ostream& out = *context.out;
    std::string why;
    if (!open_library(context.library, false, why))
        return refused(out, why);
    // The findings are collected as JSON arrays so that the text report and the JSON object are
    // made from the same data.
    json missing = json::array(), changed = json::array(), unlisted = json::array(),
         unreadable = json::array();
    size_t checked = 0;
    // Files at the library's top level are no game's.
    std::vector<std::string> top;
    files_under(context.library, "", top);
    for (const auto& path : top) {
        if (path.front() == '.')
            continue;
        // For a path without a slash, find returns npos and the whole path is kept. Anything below
        // a real directory is skipped here, since game folders get their own pass: "notes.txt" at
        // the top is reported, "Game/notes.txt" is not.
        std::string first = path.substr(0, path.find('/'));
        struct stat st;
        if (::lstat((context.library + "/" + first).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        unlisted.push_back(path);
    }
    for (const auto& name : game_folders(context.library)) {
        std::string folder = context.library + "/" + name;
        game_manifest manifest;
        std::vector<manifest_entry> pending;
        // Without a readable manifest and journal there is nothing to compare with, so the reason
        // is noted and none of this game's files are hashed or reported as unlisted.
        if (!read_manifest(folder, manifest, why) || !read_journal(folder, pending, why)) {
            unreadable.push_back(why);
            continue;
        }
        std::set<std::string> listed;
        // A separate list of what to hash, because pending files may join it; listed holds the
        // same paths for the search for unlisted files further down.
        std::vector<manifest_entry> entries = manifest.files;
        for (const auto& e : manifest.files)
            listed.insert(e.path);
        // A journal's file not yet in place was never made: only those that
        // are in place are checked.
        for (const auto& e : pending)
            if (!listed.count(e.path)) {
                struct stat st;
                if (::lstat((folder + "/" + e.path).c_str(), &st) == 0) {
                    entries.push_back(e);
                    // Keeps the file from being reported as unlisted below, and a path that occurs
                    // twice in the journal from being hashed twice.
                    listed.insert(e.path);
                }
            }
        for (const auto& e : entries) {
            std::string hex, reason;
            uint64_t size = 0;
            // Counted before hashing, so the total includes files that turn out to be missing.
            ++checked;
            // Any failure to hash the file puts it among the missing, whatever the reason given.
            if (!sha256_of_file(folder + "/" + e.path, hex, size, reason)) {
                missing.push_back(name + "/" + e.path);
                continue;
            }
            if (hex != e.sha256 || size != e.size)
                changed.push_back(name + "/" + e.path);
        }
        std::vector<std::string> present;
        files_under(folder, "", present);
        for (const auto& path : present) {
            // Without a slash, rfind returns npos, and adding 1 wraps to 0, so base is the whole
            // path.
            std::string base = path.substr(path.rfind('/') + 1);
            // The manifest and journal are excepted only at the top of the game folder, because
            // the full relative path is compared. Temporary files are recognised by their base
            // name at any depth.
            if (path == manifest_name || path == journal_name ||
                base.rfind(temporary_prefix, 0) == 0)
                continue;
            if (!listed.count(path))
                unlisted.push_back(name + "/" + path);
        }
    }
    bool bad = !missing.empty() || !changed.empty() || !unlisted.empty() || !unreadable.empty();
    if (request.json) {
        // status repeats the function's return value, so a reader of the JSON need not look at the
        // exit code.
        out << json{{"library", context.library}, {"checked", checked},
                    {"missing", missing},         {"changed", changed},
                    {"unlisted", unlisted},       {"unreadable", unreadable},
                    {"status", bad ? 1 : 0}}
                   .dump()
            << "\n";
        return bad ? 1 : 0;
    }
    // get<std::string>() yields the bare text; streaming the JSON value itself would print it
    // quoted and escaped.
    for (const auto& m : missing)
        out << "missing: " << m.get<std::string>() << "\n";
    for (const auto& c : changed)
        out << "changed: " << c.get<std::string>() << " (its SHA-256 or size is not the "
            << manifest_name << "'s)\n";
    for (const auto& u : unlisted)
        out << "not listed: " << u.get<std::string>() << "\n";
    for (const auto& u : unreadable)
        out << "unreadable: " << u.get<std::string>() << "\n";
    if (bad)
        out << "cd64-backup: " << context.library << " is not as its manifests say\n";
    else
        out << grouped(checked) << (checked == 1 ? " file" : " files") << " checked in "
            << context.library << ": all as listed\n";
    return bad ? 1 : 0;
}
