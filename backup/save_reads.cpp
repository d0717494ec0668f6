// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/save_reads.h"

#include <algorithm>
#include <ostream>

// Reads a cartridge or controller pak save through the link up to three times, until two reads
// match, and keeps the result as a version in a game's folder. The small place functions turn a
// save_place into the texts, names and sizes that the later steps share. read_save_until_agreed
// fills a save_reading; stage_save turns that into staged files, or finds that the same bytes are
// already kept. The store's commit must come next, and only then can name_kept replace the wished
// paths with the given ones. A link_failed reading must not reach stage_save, which would index
// its reads as if they agreed.
void step_counter::line(const std::string& text) const {
    *out << step << "/" << steps << " " << text << "\n";
    out->flush();
}

std::string place_text(const save_place& place) {
    if (place.kind == n64_save_kind::controller_pak)
        return "controller pak " + std::to_string(place.pak);
    return std::string("the ") + n64_save_kind_info(place.kind).memory;
}

std::string place_label(const save_place& place) {
    if (place.kind == n64_save_kind::controller_pak)
        return "controller pak " + std::to_string(place.pak);
    return n64_save_kind_info(place.kind).memory;
}

std::string place_kind_name(const save_place& place) {
    return n64_save_kind_info(place.kind).name;
}

std::string place_extension(const save_place& place) {
    return n64_save_kind_info(place.kind).extension;
}

std::vector<size_t> place_sizes(const save_place& place) {
    size_t own = n64_save_kind_info(place.kind).bytes;
    switch (place.kind) {
    case n64_save_kind::eeprom_4k:
    case n64_save_kind::eeprom_16k:
        // Avoids listing one size twice: a 16 Kbit chip already fills the 2,048 byte window, while
        // a 4 Kbit chip gives 512 and 2,048.
        if (own != N64_EEPROM_BYTES)
            return {own, N64_EEPROM_BYTES};
        return {own};
    case n64_save_kind::sram_768k:
        // The CD64's SRAM command may reach the first 32 KiB bank only.
        return {own, N64_SRAM_BYTES};
    case n64_save_kind::sram_256k:
    case n64_save_kind::flash_1m:
    case n64_save_kind::controller_pak:
        return {own};
    }
    // Reached only by a value outside the cases. With no default label, a compiler that checks
    // enum switches can point out a kind added later.
    return {own};
}

size_t place_read_bytes(const save_place& place) {
    switch (place.kind) {
    case n64_save_kind::eeprom_4k:
    case n64_save_kind::eeprom_16k:
        return N64_EEPROM_BYTES;
    case n64_save_kind::sram_256k:
    case n64_save_kind::sram_768k:
    case n64_save_kind::flash_1m:
    case n64_save_kind::controller_pak:
        return n64_save_kind_info(place.kind).bytes;
    }
    return n64_save_kind_info(place.kind).bytes;
}

// The pak number counts only for controller paks; any other place matches on its kind alone.
bool same_place(const manifest_entry& entry, const save_place& place) {
    return entry.kind == place_kind_name(place) &&
           (place.kind != n64_save_kind::controller_pak || entry.pak == place.pak);
}

const char* ordinal_word(size_t n) {
    switch (n) {
    case 0:
        return "first";
    case 1:
        return "second";
    case 2:
        return "third";
    }
    return nullptr;
}

namespace {

const char* ordinal(size_t n) {
    const char* word = ordinal_word(n);
    return word ? word : "another";
}

std::string scratch_name(const save_place& place, size_t n) {
    std::string name = place_kind_name(place);
    // Pak 2 gives "pak2-read1.mpk"; a place with pak 0 gets no number, as in "sram-read1.sra".
    if (place.pak)
        name += std::to_string(place.pak);
    return name + "-read" + std::to_string(n + 1) + "." + place_extension(place);
}

} // namespace

save_reading read_save_until_agreed(backup_context& context, const step_counter& steps,
                                    const save_place& place, const std::string& scratch) {
    save_reading reading;
    // Serves the step lines only; the length of a read is not checked against it here.
    size_t expected = place_read_bytes(place);
    for (size_t n = 0; n < 3; ++n) {
        // Taken before the first read starts; stage_save makes both the file name and the
        // manifest's time from it.
        if (n == 0)
            reading.first_read = utc_time_text(context.clock());
        steps.line("reading " + place_text(place) + ", " + grouped(expected) +
                   " bytes: " + ordinal(n) + " read");
        std::string path = scratch + "/" + scratch_name(place, n);
        std::string why;
        // A failure in any round ends the whole reading, even when earlier reads succeeded.
        if (!context.link->read_save(place, path, why)) {
            reading.outcome = read_outcome::link_failed;
            reading.failure = "reading " + place_text(place) + " failed: " + why;
            return reading;
        }
        byte_buffer data;
        if (!read_whole_file(path, data, why)) {
            reading.outcome = read_outcome::link_failed;
            reading.failure = why;
            return reading;
        }
        reading.reads.push_back(std::move(data));
        if (n == 0)
            continue;
        // In the second round a match means both reads are equal. In the third the first two are
        // known to differ, so the new read matched one of them.
        if (auto agreed = agreeing_read(reading.reads)) {
            reading.outcome = read_outcome::agreed;
            reading.agreed = *agreed;
            reading.verified = n == 1 ? verified_by_two_reads : verified_two_of_three;
            return reading;
        }
        // Compares only with the newest read, so no pair is reported twice: first and second, then
        // first and third, second and third.
        for (size_t earlier = 0; earlier < n; ++earlier)
            steps.line(std::string("the ") + ordinal(earlier) + " and " + ordinal(n) +
                       " reads differ: " +
                       difference_text(compare_bytes(reading.reads[earlier], reading.reads[n])));
    }
    reading.outcome = read_outcome::disagree;
    reading.verified = verified_disagreeing_reads;
    return reading;
}

bool stage_save(backup_context& context, game_store& store, const save_place& place,
                const save_reading& reading, kept_save& kept, std::string& why) {
    // A first read at 2026-12-25T21:40:03Z gives "saves/2026-12-25T21-40-03Z", and pak 2 adds
    // "-pak2".
    std::string stem = std::string(saves_folder) + "/" + file_time_text(reading.first_read);
    if (place.kind == n64_save_kind::controller_pak)
        stem += "-pak" + std::to_string(place.pak);
    manifest_entry entry;
    entry.kind = place_kind_name(place);
    entry.pak = place.pak;
    entry.read = reading.first_read;
    entry.tool = context.tool;
    entry.link = context.link->name();
    // With no read to prefer, all are staged under names of their own, without a search for an
    // identical version.
    if (reading.outcome == read_outcome::disagree) {
        entry.verified = reading.verified;
        entry.flags = {flag_bad};
        for (size_t n = 0; n < reading.reads.size(); ++n) {
            entry.path =
                stem + "-read" + std::to_string(n + 1) + "-disagrees." + place_extension(place);
            if (!store.stage_bytes(entry, reading.reads[n], why))
                return false;
        }
        return true;
    }
    const byte_buffer& data = reading.reads[reading.agreed];
    kept.blank = blank_bytes(data);
    std::string hash = sha256_hex(data);
    // The newest identical version kept of this place, if any.
    const manifest_entry* same = nullptr;
    const manifest_entry* newest = nullptr;
    for (const manifest_entry& e : store.manifest().files) {
        if (!same_place(e, place) ||
            std::find(e.flags.begin(), e.flags.end(), flag_bad) != e.flags.end())
            continue;
        // The UTC texts have a fixed width, so comparing them as strings orders them by time. On
        // equal times the entry listed later wins.
        if (!newest || e.read >= newest->read)
            newest = &e;
        if (e.sha256 == hash && e.size == data.size() && (!same || e.read >= same->read))
            same = &e;
    }
    if (same) {
        kept.path = same->path;
        kept.unchanged_since = same->read;
        // Compares contents: if A was kept, then B, and A is read again, same is A and newest is
        // B, so older is true. newest is set here, since an entry that sets same has passed the
        // test for newest first.
        kept.older = newest->sha256 != same->sha256 || newest->size != same->size;
        return true;
    }
    entry.path = stem + "." + place_extension(place);
    entry.verified = reading.verified;
    if (kept.blank)
        entry.flags.push_back(flag_blank);
    kept.added = true;
    // Only the wished name; commit may choose another, which name_kept then fills in.
    kept.path = entry.path;
    return store.stage_bytes(entry, data, why);
}

std::string kept_save::sameness() const {
    // An empty time marks a reading that matched no kept version.
    if (unchanged_since.empty())
        return {};
    return (older ? "the same as the version of " : "unchanged since ") + unchanged_since + " (" +
           path + ")";
}

void name_kept(const game_store& store, const save_place& place, kept_save& kept) {
    // added() covers the whole commit, so entries of other places are passed over. An unchanged
    // save staged nothing and keeps the path stage_save gave it.
    for (const manifest_entry& e : store.added()) {
        if (!same_place(e, place))
            continue;
        if (std::find(e.flags.begin(), e.flags.end(), flag_bad) != e.flags.end())
            kept.bad_reads.push_back(e.path);
        else
            kept.path = e.path;
    }
}
