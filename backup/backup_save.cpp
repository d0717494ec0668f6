// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-backup save: the cartridge dumped until it is known or two dumps
// agree, its save and the named controller paks read until two reads agree,
// and all of it stored in the game's folder of the library.

#include "backup/backup_run.h"
#include "backup/save_reads.h"
#include "n64/boot_code.h"
#include "n64/rom_header.h"
#include "rom/image_file.h"
#include "rom/rom_facts.h"
#include "rom/rom_verdict.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

using json = nlohmann::ordered_json;

namespace {

// The catalogue's SaveType of a cartridge that keeps no save.
constexpr const char* catalogue_no_save = "None";

// n counts from zero, so where ordinal_word has no word for it the number shown is one higher: n =
// 11 would give "dump 12's".
std::string nth(size_t n) {
    const char* word = ordinal_word(n);
    return word ? word : "dump " + std::to_string(n + 1) + "'s";
}

// A choice without a kind is still a choice: the cartridge keeps no save. A save type that is not
// known is told apart by the callers, as an empty optional around the whole save_choice.
std::string save_choice_text(const save_choice& choice) {
    return choice.kind ? n64_save_kind_info(*choice.kind).name : no_save_name;
}

// The dump's game in the DAT, when a DAT was read and names its MD5.
const dat_game* dat_game_of(const backup_context& context, const image_file& image) {
    if (!context.dat)
        return nullptr;
    // A DAT entry without a name counts as no match, so that game_name_of goes on to the catalogue
    // instead of naming a folder with nothing.
    auto match = find_in_dat(*context.dat, hex_digest(image.digests.md5));
    return match && !match->game->name.empty() ? match->game : nullptr;
}

// The folder a game is kept in: the DAT's name, else the catalogue's, else
// the header's title and game code, else its CRCs.
std::string game_name_of(const rom_facts& facts, const dat_game* in_dat) {
    // Each source is tried only when the one before gives no name. A header with title "ABC" and
    // code "NABE" gives "ABC (NABE)"; a title without a code stands alone, and a code without a
    // title is passed over for the CRCs.
    if (in_dat)
        return in_dat->name;
    if (facts.entry && !facts.entry->good_name.empty())
        return facts.entry->good_name;
    std::string title = n64_title(facts.image->native);
    std::string code = n64_game_code(facts.image->native);
    if (!title.empty())
        return code.empty() ? title : title + " (" + code + ")";
    return "CRC " + crc_pair_text(facts.stored);
}

// The header CRCs of the cartridge a game folder keeps: its manifest's, or
// for a folder made before the manifest named them, those of a ROM it keeps.
std::string folder_crcs(const std::string& folder, const game_manifest& manifest) {
    // Empty when the manifest names no CRCs and no ROM it lists yields a full header.
    // game_folder_for takes that empty answer as "may be the same cartridge", not as a mismatch.
    if (!manifest.crcs.empty())
        return manifest.crcs;
    for (const manifest_entry& e : manifest.files) {
        byte_buffer header;
        std::string why;
        // The size is checked as well as the read, so that a file shorter than a header never
        // reaches the CRC reading; the next ROM is tried instead.
        if (e.kind == "rom" &&
            read_file_start(folder + "/" + e.path, n64_header::size, header, why) &&
            header.size() == n64_header::size)
            return crc_pair_text(n64_stored_header_crcs(header));
    }
    return {};
}

// The folder the cartridge's files go in. The folder that already keeps a
// ROM of this MD5 holds them, whatever the name a catalogue gives it today,
// so that one game's versions never part. Else the folder of the name, when
// it is free or of the same cartridge (its header CRCs); a folder of the
// name that is another game's leaves this one the name with its CRCs.
std::string game_folder_for(const std::string& library, const std::string& name,
                            const std::string& crcs, const std::string& md5) {
    // The search by MD5 goes through all the folders before any name is considered. A folder whose
    // manifest cannot be read is passed over here, so one damaged folder does not stop the backup
    // of another game.
    std::vector<std::string> folders = game_folders(library);
    for (const auto& folder : folders) {
        game_manifest manifest;
        std::string why;
        if (!read_manifest(library + "/" + folder, manifest, why))
            continue;
        for (const manifest_entry& e : manifest.files)
            if (e.kind == "rom" && e.md5 == md5)
                return folder;
    }
    // A name that cannot be made into a folder name gives way to the CRCs, and those to a fixed
    // name, so base holds a name in each case.
    std::string base = safe_folder_name(name).value_or(
        safe_folder_name("CRC " + crcs).value_or("unknown cartridge"));
    // For a base of "Game" and CRCs X the names tried are "Game", "Game (CRC X)", "Game (CRC X) 2"
    // and so on. The first that is free, or that passes for the same cartridge, is taken, so a
    // second run lands in the folder the first one made.
    for (int n = 0; n < 100; ++n) {
        std::string candidate = n == 0   ? base
                                : n == 1 ? base + " (CRC " + crcs + ")"
                                         : base + " (CRC " + crcs + ") " + std::to_string(n);
        candidate = safe_folder_name(candidate).value_or(base);
        if (std::find(folders.begin(), folders.end(), candidate) == folders.end())
            return candidate;
        std::string folder = library + "/" + candidate;
        game_manifest manifest;
        std::string why;
        // A manifest that cannot be read is said when the folder is opened.
        if (!read_manifest(folder, manifest, why))
            return candidate;
        std::string kept = folder_crcs(folder, manifest);
        // A folder whose CRCs cannot be told is shared rather than avoided; only CRCs that are
        // known and different send the search on to the next name.
        if (kept.empty() || kept == crcs)
            return candidate;
    }
    return base;
}

// One memory that was read: where it is, what the reads gave, and what became of them in the
// library. kept stays as it was made until stage_save fills it, and for good when the link failed.
struct save_summary {
    save_place place;
    save_reading reading;
    kept_save kept;
};

// dumps and paths run in step: paths[i] is the scratch file that dumps[i] was read from, and
// chosen indexes both. While chosen is empty no dump is vouched for, and verified is empty too.
struct dump_result {
    std::vector<image_file> dumps;
    std::vector<std::string> paths;
    std::optional<size_t> chosen;
    std::string verified;
};

// The object has one of three shapes: a failed link gives "failed", disagreeing reads give
// "bad_reads", and only agreed reads give a path and size. reading.agreed is used as an index only
// after the other two outcomes have returned. Call it after name_kept, as run_save does.
json kept_json(const save_summary& s, const game_store& store) {
    json j;
    j["kind"] = place_kind_name(s.place);
    // Pak 0 means the place is the cartridge's own save, so the key is left out.
    if (s.place.pak)
        j["pak"] = s.place.pak;
    if (s.reading.outcome == read_outcome::link_failed) {
        j["failed"] = s.reading.failure;
        return j;
    }
    j["verified"] = s.reading.verified;
    if (s.reading.outcome == read_outcome::disagree) {
        j["bad_reads"] = s.kept.bad_reads;
        return j;
    }
    j["path"] = s.kept.path;
    j["size"] = s.reading.reads[s.reading.agreed].size();
    j["stored"] = s.kept.added;
    // The same text goes under one of two keys, chosen by older; with an empty text neither key is
    // written.
    if (!s.kept.unchanged_since.empty())
        j[s.kept.older ? "same_as" : "unchanged_since"] = s.kept.unchanged_since;
    // The key holds an array even when there is no flag, so a reader of the JSON need not test for
    // it.
    j["flags"] = s.kept.blank ? json::array({flag_blank}) : json::array();
    (void)store;
    return j;
}

} // namespace

// Everything is read from the link first, then staged, and a single commit at the end records it.
// A refusal on the way returns before that commit. A problem with a save or a pak does not refuse
// the run: what was read is still stored, and the status becomes 1.
int run_save(const backup_request& request, backup_context& context) {
    std::ostream& out = *context.out;
    std::string why;
    if (!open_library(context.library, true, why))
        return refused(out, why);
    library_lock lock;
    if (!lock.take(context.library, why))
        return refused(out, why);
    // The scratch is cleared only once the lock is held; a second run that cannot take the lock
    // leaves before it touches the files of the first.
    clear_scratch(context.library);
    scratch_folder scratch;
    if (!scratch.make(context.library, why))
        return refused(out, why);
    // The three fixed steps are the cartridge, its save and the storing, and each named pak adds
    // one: two paks make 5 steps.
    step_counter steps{context.progress, 1, 3 + static_cast<int>(request.paks.size())};
    std::vector<std::string> problems;

    // 1. The cartridge, dumped until the catalogue knows it or two dumps agree.
    dump_result dump;
    // The facts point into the dump they describe: the dumps never move.
    dump.dumps.reserve(static_cast<size_t>(request.tries));
    // Set by the first dump and dereferenced after the loop, so request.tries must be at least 1.
    std::optional<rom_facts> facts;
    // Taken once, so that the ROM entry, or all the dumps that disagree, carry the same time.
    std::string when = utc_time_text(context.clock());
    // With three tries where dump 2 differs from dump 1 and dump 3 equals dump 1, chosen becomes 0
    // and verified says two dumps agreed. When the tries run out without a pair, chosen stays
    // empty.
    for (size_t n = 0; n < static_cast<size_t>(request.tries); ++n) {
        steps.line("dumping the cartridge: " + nth(n) + " dump");
        std::string path = scratch / ("dump" + std::to_string(n + 1) + ".z64");
        if (!context.link->dump_cartridge(path, why)) {
            out << "cd64-backup: dumping the cartridge failed: " << why << "\n";
            return 1;
        }
        image_file image;
        if (!read_image_file(path, image, why)) {
            out << "cd64-backup: the dump cannot be read: " << why << "\n";
            return 1;
        }
        dump.dumps.push_back(std::move(image));
        dump.paths.push_back(path);
        if (n == 0) {
            // Examined in its place in the vector, not as the local image, which has been moved
            // from and ends with this turn of the loop.
            facts = examine_image(dump.dumps[0], context.catalogue);
            // One dump is enough only when the catalogue has an entry for it and the verdict calls
            // it whole. Without a catalogue a second dump is needed.
            if (context.catalogue && facts->entry && judge_image(*facts, true).whole) {
                steps.line("a known good dump, " + facts->entry->good_name +
                           ": done after one dump");
                dump.chosen = 0;
                dump.verified = verified_by_catalogue;
                break;
            }
            continue;
        }
        // The native bytes are compared, and the search ends at the first earlier dump that
        // matches, which becomes the chosen one.
        for (size_t earlier = 0; earlier < n && !dump.chosen; ++earlier)
            if (dump.dumps[earlier].native == dump.dumps[n].native) {
                dump.chosen = earlier;
                dump.verified = verified_by_two_dumps;
                steps.line("the " + nth(n) + " dump agrees with the " + nth(earlier) +
                           ", byte for byte");
            }
        if (dump.chosen)
            break;
        // A new dump is told against each earlier one, so a third that matches neither gives two
        // lines.
        for (size_t earlier = 0; earlier < n; ++earlier)
            steps.line(
                "the " + nth(earlier) + " and " + nth(n) + " dumps differ: " +
                difference_text(compare_bytes(dump.dumps[earlier].native, dump.dumps[n].native)) +
                " (dirty contacts? clean them and dump again)");
    }

    game_store store;
    // The facts so far describe dump 0. When the agreeing pair starts later they are made anew, so
    // that the name, CRCs and verdict belong to the ROM that is stored. When no dumps agree, those
    // of dump 0 name the folder.
    if (dump.chosen && *dump.chosen != 0)
        facts = examine_image(dump.dumps[*dump.chosen], context.catalogue);
    const dat_game* in_dat = dat_game_of(context, *facts->image);
    std::string game = game_name_of(*facts, in_dat);
    std::string crcs = crc_pair_text(facts->stored);
    std::string folder_name =
        game_folder_for(context.library, game, crcs, hex_digest(facts->image->digests.md5));
    std::string title = n64_title(facts->image->native);
    std::string code = n64_game_code(facts->image->native);
    if (!code.empty())
        title += " (" + code + ")";

    if (!store.open(context.library, folder_name, why))
        return refused(out, why);

    // Without an agreed dump all of them are kept, flagged bad, and the run ends with status 1
    // before any save is read.
    if (!dump.chosen) {
        steps.step = steps.steps;
        steps.line("storing the dumps that disagree in " + store.folder());
        // One entry serves for all the dumps; only path and md5 change from one to the next.
        manifest_entry entry;
        entry.kind = "rom";
        entry.read = when;
        entry.verified = verified_disagreeing_dumps;
        entry.flags = {flag_bad};
        entry.tool = context.tool;
        entry.link = context.link->name();
        for (size_t n = 0; n < dump.dumps.size(); ++n) {
            entry.path =
                "rom-" + file_time_text(when) + "-dump" + std::to_string(n + 1) + "-bad.z64";
            entry.md5 = hex_digest(dump.dumps[n].digests.md5);
            if (!store.stage_bytes(entry, dump.dumps[n].native, why))
                return refused(out, why);
        }
        store.describe(game, title, "");
        store.identify(crcs, in_dat ? in_dat->name : "");
        if (!store.commit(why))
            return refused(out, why);
        // The names are taken from the store after the commit, so the report lists what was added.
        std::vector<std::string> kept;
        for (const manifest_entry& e : store.added())
            kept.push_back(e.path);
        std::string text = "no two of the " + std::to_string(dump.dumps.size()) +
                           " dumps agree: the cartridge reads differently each time; clean its "
                           "contacts and run save again. No save was read.";
        if (request.json) {
            json j;
            j["library"] = context.library;
            j["folder"] = store.folder();
            j["game"] = game;
            j["rom"] = {{"verified", verified_disagreeing_dumps}, {"bad_dumps", kept}};
            j["saves"] = json::array();
            j["problems"] = {text};
            j["status"] = 1;
            out << j.dump() << "\n";
        } else {
            out << "cd64-backup: " << text << "\nThe dumps are kept in " << store.folder() << ":\n";
            for (const auto& k : kept)
                out << "  " << k << "\n";
        }
        return 1;
    }

    // The ROM, once per distinct MD5.
    const image_file& image = dump.dumps[*dump.chosen];
    std::string md5 = hex_digest(image.digests.md5);
    rom_verdict verdict = judge_image(*facts, context.catalogue != nullptr);
    std::string rom_path, rom_kept_since;
    bool rom_added = false;
    // A ROM flagged bad does not count as kept, even with the same MD5: otherwise a dump from a
    // run that found no agreement would keep the verified one from being stored.
    for (const manifest_entry& e : store.manifest().files)
        if (e.kind == "rom" && e.md5 == md5 &&
            std::find(e.flags.begin(), e.flags.end(), flag_bad) == e.flags.end()) {
            rom_path = e.path;
            rom_kept_since = e.read;
        }
    if (rom_path.empty()) {
        manifest_entry entry;
        entry.path = "rom-" + md5 + ".z64";
        entry.kind = "rom";
        entry.md5 = md5;
        entry.read = when;
        entry.verified = dump.verified;
        entry.tool = context.tool;
        entry.link = context.link->name();
        // Two equal dumps show that the cartridge reads steadily, not that the image passes the
        // check. Such a ROM is stored all the same, with the verdict's line as a flag.
        if (!verdict.whole)
            entry.flags.push_back("not verified: " + verdict.line);
        bool staged = false;
        // A dump already in native order is stored as the scratch file itself, so its hash and
        // size are filled in here. In another order the file's bytes are not those to keep, and
        // the converted bytes in memory are staged instead.
        if (image.order == n64_byte_order::native) {
            entry.sha256 = sha256_hex(image.native);
            entry.size = image.native.size();
            staged = store.stage_file(entry, dump.paths[*dump.chosen], why);
        } else {
            staged = store.stage_bytes(entry, image.native, why);
        }
        if (!staged)
            return refused(out, why);
        rom_added = true;
        rom_path = entry.path;
    }

    // 2. The save kind: the catalogue's, or --save.
    steps.step = 2;
    // An entry found by the trimmed image is good enough to tell the save type, though
    // game_name_of and the one-dump rule look at entry alone.
    const catalogue_entry* known = facts->entry ? facts->entry : facts->trimmed_entry;
    // Three answers are kept apart: empty for not known, a choice without a kind for no save, and
    // a choice with a kind. A SaveType that n64_save_kind_of_catalogue does not know leaves it
    // empty, and the user is asked for --save.
    std::optional<save_choice> catalogue_says;
    if (known) {
        if (known->save_type == catalogue_no_save)
            catalogue_says = save_choice{std::nullopt};
        else if (auto kind = n64_save_kind_of_catalogue(known->save_type))
            catalogue_says = save_choice{kind};
    }
    // --save wins even over a catalogue that knows the cartridge; a difference between the two is
    // only told in a step line.
    std::optional<save_choice> choice = request.save ? request.save : catalogue_says;
    std::vector<save_summary> saves;
    // Once set, no further memory is read in this run, but the ROM and the saves read so far still
    // go into the library.
    bool stop = false;
    if (!choice) {
        std::string names;
        for (const auto& name : save_choice_names())
            names += (names.empty() ? "" : "|") + name;
        problems.push_back(
            "the save type of this cartridge is not known" +
            std::string(known ? " (the catalogue's SaveType is \"" + known->save_type + "\")"
                        : context.catalogue ? " (the catalogue does not know its MD5)"
                                            : " (no catalogue was read)") +
            ": name it with --save " + names + " and run save again; no save was read");
        steps.line("the save type is not known");
        stop = true;
    } else {
        if (request.save && catalogue_says &&
            save_choice_text(*catalogue_says) != save_choice_text(*request.save))
            steps.line("the catalogue says " + save_choice_text(*catalogue_says) + "; --save " +
                       save_choice_text(*request.save) + " is used");
        if (!choice->kind) {
            steps.line("the cartridge keeps no save");
        } else {
            save_place place{*choice->kind, 0};
            save_summary s{
                place, read_save_until_agreed(context, steps, place, scratch.path()), {}};
            if (s.reading.outcome == read_outcome::link_failed) {
                problems.push_back(s.reading.failure);
                stop = true;
            }
            // A read that failed is listed too, so that the JSON can name its failure; the storing
            // and the text summary pass over it.
            saves.push_back(std::move(s));
        }
    }
    // 3. The controller paks.
    for (int pak : request.paks) {
        // The save was step 2, so the first pak is step 3.
        ++steps.step;
        // An unknown save type stops the paks as well as a failed link does.
        if (stop)
            break;
        save_place place{n64_save_kind::controller_pak, pak};
        save_summary s{place, read_save_until_agreed(context, steps, place, scratch.path()), {}};
        if (s.reading.outcome == read_outcome::link_failed) {
            problems.push_back(s.reading.failure);
            stop = true;
        }
        saves.push_back(std::move(s));
    }

    // 4. Into the library.
    steps.step = steps.steps;
    steps.line("storing in " + store.folder());
    for (save_summary& s : saves) {
        if (s.reading.outcome == read_outcome::link_failed)
            continue;
        // Agreed and disagreeing reads both go through here, and s.kept receives what the summary
        // later tells. The disagreeing ones add a problem as well, so the run ends with status 1
        // though they are stored.
        if (!stage_save(context, store, s.place, s.reading, s.kept, why))
            return refused(out, why);
        if (s.reading.outcome == read_outcome::disagree)
            problems.push_back(place_text(s.place) +
                               " reads differently each time (dirty contacts, or a failing "
                               "battery): every read is kept, flagged bad");
    }
    store.describe(game, title, choice ? save_choice_text(*choice) : "");
    store.identify(crcs, in_dat ? in_dat->name : "");
    if (!store.commit(why))
        return refused(out, why);
    // The path is read back from what the store added. When the ROM was already kept no such entry
    // is there, and rom_path stays that of the kept file.
    for (const manifest_entry& e : store.added())
        if (e.kind == "rom")
            rom_path = e.path;
    // Comes after the commit and before either report, both of which read the paths in s.kept.
    for (save_summary& s : saves)
        name_kept(store, s.place, s.kept);

    int status = problems.empty() ? 0 : 1;
    if (request.json) {
        json j;
        j["library"] = context.library;
        j["folder"] = store.folder();
        j["game"] = game;
        if (in_dat)
            j["dat_name"] = in_dat->name;
        json rom = {{"path", rom_path},
                    {"md5", md5},
                    {"size", image.native.size()},
                    {"verified", dump.verified},
                    {"check", verdict.line},
                    {"stored", rom_added}};
        if (!rom_added)
            rom["unchanged_since"] = rom_kept_since;
        j["rom"] = rom;
        // null says the save type is not known; a cartridge without a save gives the name for that
        // instead.
        j["save"] = choice ? json(save_choice_text(*choice)) : json(nullptr);
        j["saves"] = json::array();
        for (const auto& s : saves)
            j["saves"].push_back(kept_json(s, store));
        j["problems"] = problems;
        j["status"] = status;
        out << j.dump() << "\n";
        return status;
    }
    out << "Stored in " << store.folder() << ":\n";
    if (rom_added)
        out << "  ROM: " << rom_path << ", " << grouped(image.native.size()) << " bytes, "
            << dump.verified << "; " << verdict.line << "\n";
    else
        out << "  ROM: unchanged, kept as " << rom_path << " since " << rom_kept_since << "\n";
    // These notes ask the user to look again at something that was stored. They are not problems:
    // they leave the status alone and appear only in the text summary.
    std::vector<std::string> flagged;
    for (const auto& s : saves) {
        std::string what = place_label(s.place);
        if (s.reading.outcome == read_outcome::link_failed)
            continue;
        if (s.reading.outcome == read_outcome::disagree) {
            out << "  " << what << ": no two reads agree; kept, flagged bad:";
            for (const auto& p : s.kept.bad_reads)
                out << " " << p;
            out << "\n";
            continue;
        }
        size_t size = s.reading.reads[s.reading.agreed].size();
        if (s.kept.added)
            out << "  " << what << ": " << s.kept.path << ", " << grouped(size) << " bytes, "
                << s.reading.verified << "\n";
        else
            out << "  " << what << ": " << s.kept.sameness() << "\n";
        if (s.kept.blank)
            flagged.push_back(s.kept.path + ": " + blank_advice);
        std::vector<size_t> sizes = place_sizes(s.place);
        // The size is judged against all the sizes the place allows, while the note names the
        // kind's usual one. If 512 were the only size allowed, a read of 2048 bytes would be
        // flagged as "2,048 bytes read".
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            flagged.push_back(s.kept.path + ": " + grouped(size) + " bytes read; " +
                              place_text(s.place) + " holds " +
                              grouped(n64_save_kind_info(s.place.kind).bytes) +
                              " (is the save kind right?)");
    }
    for (const auto& f : flagged)
        out << "  flagged: " << f << "\n";
    for (const auto& p : problems)
        out << "cd64-backup: " << p << "\n";
    return status;
}
