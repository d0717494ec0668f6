// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-backup restore: the cartridge's current save read and kept first, so
// that a restore never destroys a save that was not backed up; then the
// chosen version written and read back.

#include "backup/backup_run.h"
#include "backup/save_reads.h"

#include <algorithm>

// Puts a kept save version back into a cartridge or controller pak, after storing what the device
// holds at that moment. run_restore narrows the request to one game, one save_place and one
// version, and checks that version's hash and size before it asks the device for anything. It then
// reads the current save, commits it to the game_store, writes the version and compares a
// read-back. The order matters: write_save is reached only once the commit has succeeded and the
// reads of the current save agreed.
std::vector<std::string> find_games(const std::string& library,
                                    const std::optional<std::string>& game);

namespace {

// Flagged reads stay in the library but are left out of the candidates, so --version cannot reach
// one even by its exact time.
bool is_bad(const manifest_entry& e) {
    return std::find(e.flags.begin(), e.flags.end(), flag_bad) != e.flags.end();
}

// The place a game's versions are of: --pak, else its save kind.
std::optional<save_place> place_of(const backup_request& request, const game_manifest& manifest) {
    // --pak goes before the game's own save kind, so a pak can be restored even for a game whose
    // manifest names no cartridge memory.
    if (request.pak)
        return save_place{n64_save_kind::controller_pak, *request.pak};
    // A manifest save that names no known kind gives no place, and run_restore then asks for
    // --pak.
    if (auto kind = n64_save_kind_named(manifest.save);
        kind && *kind != n64_save_kind::controller_pak)
        return save_place{*kind, 0};
    return std::nullopt;
}

// Accepts the full time in either spelling, the full file name, or the start of the time or file
// name. A start needs at least four characters: "202" can match only as a whole, while "2024"
// matches everything that begins so.
bool version_matches(const manifest_entry& e, const std::string& wanted) {
    if (e.read == wanted || file_time_text(e.read) == wanted)
        return true;
    std::string base = e.path.substr(e.path.rfind('/') + 1);
    return base == wanted || (wanted.size() >= 4 && e.read.rfind(wanted, 0) == 0) ||
           (wanted.size() >= 4 && base.rfind(wanted, 0) == 0);
}

} // namespace

int run_restore(const backup_request& request, backup_context& context) {
    std::ostream& out = *context.out;
    std::string why;
    if (!open_library(context.library, false, why))
        return refused(out, why);
    std::vector<std::string> games = find_games(context.library, request.game);
    // Restoring needs exactly one game. Unlike list, which shows every match, an ambiguous start
    // of a name is refused and the names it fits are printed.
    if (games.size() != 1) {
        out << "cd64-backup: "
            << (games.empty() ? "no game in " + context.library + " is named " + *request.game +
                                    " or starts so"
                              : *request.game + " names " + std::to_string(games.size()) +
                                    " games; say more of the name:")
            << "\n";
        if (games.size() > 1)
            for (const auto& g : games)
                out << "  " << g << "\n";
        return 1;
    }
    // Taken before the scratch area is cleared and the store is opened, so both happen only once
    // this run has the lock.
    library_lock lock;
    if (!lock.take(context.library, why))
        return refused(out, why);
    clear_scratch(context.library);
    game_store store;
    if (!store.open(context.library, games[0], why))
        return refused(out, why);
    std::optional<save_place> place = place_of(request, store.manifest());
    if (!place) {
        out << "cd64-backup: " << games[0] << " keeps no save version"
            << (store.manifest().save.empty() ? "" : " (its save: " + store.manifest().save + ")")
            << "; name a controller pak with --pak N\n";
        return 1;
    }
    // The CD64 takes a flash image into its own SRAM, which answers as flash
    // only to a ROM it runs itself: nothing reaches a cartridge's flash chip.
    // Reading the save first would only keep a copy of what stays unchanged.
    if (place->kind == n64_save_kind::flash_1m) {
        out << "cd64-backup: " << games[0] << " keeps its save in flash, which cannot be "
            << "restored to the cartridge: cd64 -loadflash writes the CD64's own SRAM, which "
               "stands in for flash only for a ROM the CD64 runs, never the cartridge's flash "
               "chip. Nothing was read or written; the versions in "
            << store.folder() << "/" << saves_folder
            << " stay for an emulator or a flash cart (cd64-save convert).\n";
        return 1;
    }
    // The version, chosen among those kept before this run.
    const manifest_entry* version = nullptr;
    // These pointers lead into the store's manifest and are good only until it changes, which
    // happens when the current save is committed.
    std::vector<const manifest_entry*> candidates;
    for (const manifest_entry& e : store.manifest().files)
        if (same_place(e, *place) && !is_bad(e))
            candidates.push_back(&e);
    std::string wanted = request.version.value_or("latest");
    if (wanted == "latest") {
        // With >=, the later entry in the manifest wins when two have the same read time.
        for (const auto* e : candidates)
            if (!version || e->read >= version->read)
                version = e;
    } else {
        std::vector<const manifest_entry*> matches;
        for (const auto* e : candidates)
            if (version_matches(*e, wanted))
                matches.push_back(e);
        // Several matches are refused instead of settled by a guess, since the one chosen would
        // overwrite the cartridge's save.
        if (matches.size() > 1) {
            out << "cd64-backup: --version " << wanted << " names " << matches.size()
                << " versions; say more of the time\n";
            return 1;
        }
        if (!matches.empty())
            version = matches[0];
    }
    if (!version) {
        out << "cd64-backup: " << games[0] << " keeps no version of " << place_text(*place)
            << (wanted == "latest" ? "" : " read at " + wanted) << " (cd64-backup list " << games[0]
            << ")\n";
        return 1;
    }
    // A copy: the manifest grows when the current save is kept.
    const manifest_entry chosen = *version;
    // From here on version points to the local copy and no longer into the manifest, whose entries
    // may move when it grows.
    version = &chosen;
    std::string version_path = store.folder() + "/" + version->path;
    byte_buffer data;
    if (!read_whole_file(version_path, data, why))
        return refused(out, why);
    // Done before the device is touched, so a file that was altered or cut short in the library
    // stops the restore while the cartridge is still as it was.
    if (sha256_hex(data) != version->sha256 || data.size() != version->size) {
        out << "cd64-backup: " << version->path
            << " is not what the manifest lists (changed since it was kept); nothing was "
               "written. cd64-backup check tells more.\n";
        return 1;
    }
    // Some places take more than one size, and the version has to match one of them exactly. The
    // same list is used again to judge the length of the read-back.
    std::vector<size_t> sizes = place_sizes(*place);
    if (std::find(sizes.begin(), sizes.end(), data.size()) == sizes.end()) {
        out << "cd64-backup: " << version->path << " is " << grouped(data.size()) << " bytes; "
            << place_text(*place) << " takes " << grouped(sizes.front())
            << (sizes.size() > 1 ? " or " + grouped(sizes.back()) : "")
            << "; nothing was written\n";
        return 1;
    }

    scratch_folder scratch;
    if (!scratch.make(context.library, why))
        return refused(out, why);
    step_counter steps{context.progress, 1, 4};
    // 1. What the cartridge holds now, kept before anything is written.
    save_reading now = read_save_until_agreed(context, steps, *place, scratch.path());
    // A failed link leaves no reading to keep, so the run ends here. Reads that disagree go on to
    // be stored first.
    if (now.outcome == read_outcome::link_failed) {
        out << "cd64-backup: " << now.failure << "; nothing was written\n";
        return 1;
    }
    steps.step = 2;
    steps.line("keeping the current save in " + store.folder());
    kept_save before;
    // Both the staging and the commit have to succeed before the cartridge may be written;
    // otherwise its present save could be lost without a copy.
    if (!stage_save(context, store, *place, now, before, why) || !store.commit(why)) {
        out << "cd64-backup: " << why << "; nothing was written\n";
        return 1;
    }
    name_kept(store, *place, before);
    // Tested after the commit on purpose, so that the differing reads are in the library even
    // though the restore stops.
    if (now.outcome == read_outcome::disagree) {
        out << "cd64-backup: " << place_text(*place)
            << " reads differently each time (dirty contacts, or a failing battery); every "
               "read is kept, flagged bad, and nothing was written\n";
        return 1;
    }
    if (before.added)
        out << "The current save is kept as " << before.path
            << (before.blank ? std::string(" (") + blank_advice + ")" : "") << "\n";
    else
        out << "The current save is " << before.sameness() << "\n";

    // 2. The version, written and read back.
    steps.step = 3;
    steps.line("writing " + version->path + ", " + grouped(data.size()) + " bytes, to " +
               place_text(*place));
    // From this call on the cartridge may have changed, so the failure messages name before.path,
    // the copy of what it held, instead of saying that nothing was written.
    if (!context.link->write_save(*place, version_path, why)) {
        out << "cd64-backup: writing failed: " << why << "\nWhat the cartridge held before is "
            << before.path << "\n";
        return 1;
    }
    steps.step = 4;
    steps.line("reading it back");
    std::string back_path = scratch / "read-back.bin";
    byte_buffer back;
    // The file is loaded only if the device read succeeded, so why describes whichever of the two
    // steps failed.
    if (!context.link->read_save(*place, back_path, why) ||
        !read_whole_file(back_path, back, why)) {
        out << "cd64-backup: reading back failed: " << why << "\nWhat the cartridge held before is "
            << before.path << "\n";
        return 1;
    }
    // A 512-byte EEPROM version is the start of the 2,048 bytes the CD64 reads.
    byte_buffer compared = back;
    // The cut is made only when the longer read-back has a size this place allows: for a 512-byte
    // version and 2,048 bytes read, the first 512 are compared. Any other longer length is left
    // alone and fails the comparison below, which covers length as well as content.
    if (compared.size() > data.size() &&
        std::find(sizes.begin(), sizes.end(), compared.size()) != sizes.end())
        compared.resize(data.size());
    if (compared != data) {
        out << "cd64-backup: the read-back differs from " << version->path << ": "
            << difference_text(compare_bytes(data, compared))
            << "\nWhat the cartridge held before is " << before.path << "\n";
        return 1;
    }
    out << "Restored " << version->path << " (read " << version->read << ") to "
        << place_text(*place) << "; the read-back matches it byte for byte\n";
    return 0;
}
