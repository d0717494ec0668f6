// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/controller_pak.h"

#include <algorithm>
#include <cstdio>

namespace cp = controller_pak;

namespace {

// Checks, repairs, formats and edits the image of a Controller Pak in memory. check_pak is the
// base of it: it tests the ID blocks and both index tables, chooses the table to go by and follows
// each note's chain of pages, and repairing, inserting and deleting work from its report. Those
// three change the chains in an array called next and pass it to write_index, which writes both
// tables with a fresh sum. The offsets presume a pak of cp::bytes bytes; repair_pak tests that
// itself, the other functions leave it to their callers.
uint16_t word_at(pak_bytes pak, size_t offset) {
    return static_cast<uint16_t>(pak[offset] << 8 | pak[offset + 1]);
}

void put_word(std::span<uint8_t> pak, size_t offset, uint16_t value) {
    pak[offset] = static_cast<uint8_t>(value >> 8);
    pak[offset + 1] = static_cast<uint8_t>(value);
}

size_t entry_offset(unsigned page, unsigned entry) {
    // An index table has one two-byte entry for each page of the pak: entry 5 of the table in page
    // 1 is at 256 + 10 = 0x10A.
    return page * cp::page_bytes + 2 * entry;
}

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

pak_id_state id_state(pak_bytes pak, size_t offset) {
    pak_id_sums sums = pak_id_block_sums(pak, offset);
    // The plain sum must hold before the inverted one is looked at, so the DexDrive case covers
    // only blocks whose inverted sum alone is off. A block of zeros has a matching sum of 0, but
    // its inverted sum would have to be 0xFFF2, or 0xFFFE with the flip, so it counts as bad.
    if (sums.stored != sums.sum)
        return pak_id_state::bad_sums;
    if (sums.stored_inverted == sums.inverted)
        return pak_id_state::good;
    if (sums.stored_inverted == (sums.inverted ^ cp::dexdrive_inverted_sum_flip))
        return pak_id_state::dexdrive_quirk;
    return pak_id_state::bad_sums;
}

pak_note_entry note_entry(pak_bytes pak, unsigned index) {
    pak_note_entry entry{};
    // Notes are numbered from 1 in reports and messages, while the table is indexed from 0; code
    // that goes back to the table subtracts 1.
    entry.number = index + 1;
    size_t at = cp::note_table_page * cp::page_bytes + index * cp::note_entry_bytes;
    std::copy_n(pak.begin() + static_cast<ptrdiff_t>(at), cp::note_entry_bytes,
                entry.bytes.begin());
    return entry;
}

bool data_page(unsigned entry) {
    return entry >= cp::first_data_page && entry < cp::page_count;
}

// The 256 bytes of the index table: entries 0-4 as they are, 5-127 from
// next, byte 1 the sum.
void write_index(std::span<uint8_t> pak, pak_bytes source_page,
                 const std::array<uint16_t, cp::page_count>& next) {
    // The page is put together aside and only then written, so source_page is read in full before
    // either table changes.
    std::array<uint8_t, cp::page_bytes> page{};
    std::copy(source_page.begin(), source_page.end(), page.begin());
    for (unsigned p = cp::first_data_page; p < cp::page_count; ++p)
        put_word(page, 2 * p, next[p]);
    // The sum covers the entries just set, so it has to come after them, and over the same range
    // as pak_index_sum, or check_pak would reject the table.
    unsigned sum = 0;
    for (size_t i = cp::index_sum_from; i < cp::page_bytes; ++i)
        sum += page[i];
    // Only the low eight bits are kept: a total of 0x1A3 is stored as 0xA3.
    page[1] = static_cast<uint8_t>(sum);
    for (unsigned table : {cp::index_page, cp::index_copy_page})
        std::copy(page.begin(), page.end(), pak.begin() + table * cp::page_bytes);
}

// The result is a view into pak, not a copy, so a later write to that page shows through it.
pak_bytes page_of(pak_bytes pak, unsigned page) {
    return pak.subspan(page * cp::page_bytes, cp::page_bytes);
}

// Entries 0-4 are read along with the rest, but write_index takes those from its source page and
// not from next.
std::array<uint16_t, cp::page_count> index_entries(pak_bytes pak, unsigned page) {
    std::array<uint16_t, cp::page_count> next{};
    for (unsigned p = 0; p < cp::page_count; ++p)
        next[p] = word_at(pak, entry_offset(page, p));
    return next;
}

std::string note_label(const pak_note_entry& entry) {
    return "note " + std::to_string(entry.number);
}

} // namespace

pak_id_sums pak_id_block_sums(pak_bytes pak, size_t offset) {
    pak_id_sums sums{};
    unsigned total = 0;
    for (size_t i = 0; i < 0x1C; i += 2)
        total += word_at(pak, offset + i);
    sums.sum = static_cast<uint16_t>(total);
    // Both sums are kept to 16 bits, and together they make 0xFFF2: a sum of 0x0103 goes with an
    // inverted sum of 0xFEEF. The two stored words lie behind the 0x1C bytes summed, so writing
    // them does not change the sum.
    sums.inverted = static_cast<uint16_t>(0xFFF2 - total);
    sums.stored = word_at(pak, offset + 0x1C);
    sums.stored_inverted = word_at(pak, offset + 0x1E);
    return sums;
}

uint8_t pak_index_sum(pak_bytes pak, unsigned page) {
    unsigned sum = 0;
    for (size_t i = cp::index_sum_from; i < cp::page_bytes; ++i)
        sum += pak[page * cp::page_bytes + i];
    return static_cast<uint8_t>(sum);
}

uint32_t pak_note_entry::game_code() const {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

uint16_t pak_note_entry::publisher() const {
    return static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
}

// Reads only, and collects every flaw instead of stopping at the first. The index table is chosen
// before the notes are walked because the chains are read from it, and stray pages are looked for
// last because that needs every note's pages.
pak_report check_pak(pak_bytes pak) {
    pak_report report;
    bool any_good = false;
    for (size_t i = 0; i < cp::id_block_offsets.size(); ++i) {
        report.id_blocks[i] = id_state(pak, cp::id_block_offsets[i]);
        // Only a fully good copy counts here; a pak whose copies all have the DexDrive sum still
        // gets the flaw below.
        any_good = any_good || report.id_blocks[i] == pak_id_state::good;
    }
    if (!any_good)
        report.flaws.push_back("no copy of the ID block checks: the games will ask to format "
                               "the pak");
    for (size_t i = 0; i < cp::id_block_offsets.size(); ++i) {
        std::string where = i == 0 ? "the ID block at " + hex(0x20, 2)
                                   : "the ID block's copy at " + hex(cp::id_block_offsets[i], 2);
        switch (report.id_blocks[i]) {
        case pak_id_state::good:
            break;
        case pak_id_state::dexdrive_quirk:
            report.flaws.push_back(where + " has its inverted sum XOR 0x000C, as DexDrive "
                                           "files often do");
            break;
        case pak_id_state::bad_sums:
            report.flaws.push_back(where + " has sums that do not check");
            break;
        }
    }

    report.index_sum_good =
        pak[cp::index_page * cp::page_bytes + 1] == pak_index_sum(pak, cp::index_page);
    report.index_copy_sum_good =
        pak[cp::index_copy_page * cp::page_bytes + 1] == pak_index_sum(pak, cp::index_copy_page);
    pak_bytes table = page_of(pak, cp::index_page);
    pak_bytes copy = page_of(pak, cp::index_copy_page);
    report.index_copy_equal = std::equal(table.begin(), table.end(), copy.begin());
    if (!report.index_sum_good)
        report.flaws.push_back("the index table's sum (page 1) does not check");
    // A copy whose own sum fails is reported for that alone; the difference from page 1 is named
    // only when the copy's sum holds.
    if (!report.index_copy_sum_good)
        report.flaws.push_back("the index table's copy (page 2) has a sum that does not check");
    else if (!report.index_copy_equal)
        report.flaws.push_back("the index table's copy (page 2) differs from the table (page 1)");
    // The copy is used in one case only: page 1's sum fails and page 2's holds. If both fail, page
    // 1 is used.
    report.index_used_page =
        report.index_sum_good || !report.index_copy_sum_good ? cp::index_page : cp::index_copy_page;
    std::array<uint16_t, cp::page_count> next = index_entries(pak, report.index_used_page);

    // Which note (index into report.notes, plus one) holds each page.
    std::array<size_t, cp::page_count> owner{};
    for (unsigned n = 0; n < cp::note_count; ++n) {
        pak_note_entry entry = note_entry(pak, n);
        if (!entry.in_use())
            continue;
        pak_note note;
        note.entry = entry;
        report.notes.push_back(note);
        // The size after the push is this note's index plus one, which leaves 0 in owner to mean a
        // page that no note holds.
        size_t self = report.notes.size();
        std::string label = note_label(entry);
        bool whole = true;
        unsigned page = entry.first_page();
        // A note with a bad start stays in the report with no pages and not whole, so repair_pak
        // can remove it. This test also keeps page within the arrays indexed below.
        if (entry.first_bank() != 0 || !data_page(page)) {
            report.flaws.push_back(
                label + " starts at page " + std::to_string(page) +
                (entry.first_bank() ? " of bank " + std::to_string(entry.first_bank()) : "") +
                ", outside the data pages 5-127");
            report.notes.back().whole = false;
            continue;
        }
        std::vector<bool> seen(cp::page_count, false);
        while (true) {
            // Tested before owner, because a page met again in the same walk belongs to self and
            // would pass that test: with 5 to 6 to 5, only seen catches the second 5. It also
            // bounds the walk, as there are just 123 data pages to mark.
            if (seen[page]) {
                report.flaws.push_back(label + "'s chain loops back to page " +
                                       std::to_string(page));
                whole = false;
                break;
            }
            seen[page] = true;
            // The page stays with the note that reached it first, but both notes are marked
            // broken, since the index cannot tell whose data it holds. The pages this note took
            // before the clash remain its own.
            if (owner[page] != 0 && owner[page] != self) {
                pak_note& other = report.notes[owner[page] - 1];
                report.flaws.push_back(note_label(other.entry) + " and " + label +
                                       " both hold page " + std::to_string(page));
                other.whole = false;
                whole = false;
                break;
            }
            owner[page] = self;
            // Added before the entry is looked at, so the last page of a chain is counted too.
            report.notes.back().pages.push_back(page);
            uint16_t following = next[page];
            if (following == cp::chain_end)
                break;
            if (following == cp::page_free) {
                report.flaws.push_back(label + "'s chain reaches page " + std::to_string(page) +
                                       ", which the index marks free");
                whole = false;
                break;
            }
            // An entry can hold any 16-bit value; past this test it is a valid index for seen,
            // owner and next.
            if (!data_page(following)) {
                report.flaws.push_back(label + "'s chain runs out of the data pages at page " +
                                       std::to_string(page) + " (next " + hex(following, 4) + ")");
                whole = false;
                break;
            }
            page = following;
        }
        report.notes.back().whole = whole;
    }
    // A note marked broken after its walk by a later one keeps that mark.
    for (unsigned p = cp::first_data_page; p < cp::page_count; ++p) {
        // Pages of broken notes count as held, so a flaw already reported in a chain is not
        // reported again as a stray page. A page that the index marks free but a note reaches is
        // not added to free_pages either.
        if (owner[p] != 0)
            continue;
        if (next[p] == cp::page_free)
            ++report.free_pages;
        else
            report.flaws.push_back("page " + std::to_string(p) +
                                   " is neither free nor any "
                                   "note's (index " +
                                   hex(next[p], 4) + ")");
    }
    return report;
}

// Changes the pak in place and returns one sentence for each thing done, or the reason alone when
// it refuses. The ID blocks come first, since without one nothing else may be touched; then broken
// notes are cleared, and the index is written last from the notes that are left.
std::vector<std::string> repair_pak(std::vector<uint8_t>& pak) {
    std::vector<std::string> done;
    if (pak.size() != cp::bytes)
        return {"the pak is not " + std::to_string(cp::bytes) + " bytes: nothing repaired"};
    std::optional<size_t> good;
    for (size_t offset : cp::id_block_offsets)
        if (id_state(pak, offset) == pak_id_state::good) {
            good = offset;
            break;
        }
    // A DexDrive copy is mended only if no copy is fully good; otherwise it is overwritten below
    // like any other bad copy.
    if (!good)
        for (size_t offset : cp::id_block_offsets)
            if (id_state(pak, offset) == pak_id_state::dexdrive_quirk) {
                put_word(pak, offset + 0x1E, pak_id_block_sums(pak, offset).inverted);
                done.push_back("set the inverted sum of the ID block at " + hex(offset, 2) +
                               " right (it was XOR 0x000C, a DexDrive file's)");
                good = offset;
                break;
            }
    // Without an ID block the bytes may be no pak at all: nothing else is
    // touched, the chains and notes are not to be guessed at.
    if (!good)
        return {"no copy of the ID block could be saved: nothing repaired; only a format "
                "(cd64-save pak format) makes the pak usable"};
    for (size_t offset : cp::id_block_offsets) {
        // A copy that checks is kept as it is, even if its contents differ from the one chosen.
        if (offset == *good || id_state(pak, offset) == pak_id_state::good)
            continue;
        std::copy_n(pak.begin() + static_cast<ptrdiff_t>(*good), cp::id_block_bytes,
                    pak.begin() + static_cast<ptrdiff_t>(offset));
        done.push_back("wrote the good ID block at " + hex(*good, 2) + " over the one at " +
                       hex(offset, 2));
    }

    pak_report report = check_pak(pak);
    // The chains are built anew from the whole notes alone, so stray pages and those of removed
    // notes become free without being handled one by one.
    std::array<uint16_t, cp::page_count> next{};
    for (unsigned p = cp::first_data_page; p < cp::page_count; ++p)
        next[p] = cp::page_free;
    for (const pak_note& note : report.notes) {
        // Two notes that share a page were both marked broken by check_pak, so both are removed
        // here.
        if (!note.whole) {
            size_t at = cp::note_table_page * cp::page_bytes +
                        (note.entry.number - 1) * cp::note_entry_bytes;
            std::fill_n(pak.begin() + static_cast<ptrdiff_t>(at), cp::note_entry_bytes, 0);
            done.push_back("removed " + note_label(note.entry) +
                           ", whose chain is broken: its pages are set free");
            continue;
        }
        // Each page points to the one after it and the last gets the end mark: pages 5, 9, 12 give
        // next[5] = 9, next[9] = 12 and next[12] = chain_end.
        for (size_t i = 0; i < note.pages.size(); ++i)
            next[note.pages[i]] = i + 1 < note.pages.size()
                                      ? static_cast<uint16_t>(note.pages[i + 1])
                                      : cp::chain_end;
    }
    // What write_index does not rebuild, entries 0-4 apart from the sum, comes from the table
    // check_pak chose. If only page 2's sum held, its entries reach both tables.
    std::array<uint8_t, cp::page_bytes> source{};
    pak_bytes used = page_of(pak, report.index_used_page);
    std::copy(used.begin(), used.end(), source.begin());
    // Both tables are kept as they were, so the sentences below name a page only if its bytes
    // really changed.
    std::array<uint8_t, cp::page_bytes> before_table{}, before_copy{};
    std::copy_n(pak.begin() + cp::index_page * cp::page_bytes, cp::page_bytes,
                before_table.begin());
    std::copy_n(pak.begin() + cp::index_copy_page * cp::page_bytes, cp::page_bytes,
                before_copy.begin());
    write_index(pak, source, next);
    if (!std::equal(before_table.begin(), before_table.end(),
                    pak.begin() + cp::index_page * cp::page_bytes))
        done.push_back("rewrote the index table (page 1) from the notes' chains");
    if (!std::equal(before_copy.begin(), before_copy.end(),
                    pak.begin() + cp::index_copy_page * cp::page_bytes))
        done.push_back("rewrote the index table's copy (page 2) as the table");
    return done;
}

std::vector<uint8_t> formatted_pak() {
    std::vector<uint8_t> pak(cp::bytes, 0);
    // Mupen64Plus's format_mempak (src/device/controllers/paks/mempak.c)
    // labels page 0 with 0x81 and then the bytes 0x01-0x1F, and gives the ID
    // block the serial ff ff ff ff 05 1a 5f 13, eight zeros, eight 0xFF.
    pak[0] = 0x81;
    for (uint8_t i = 1; i < 0x20; ++i)
        pak[i] = i;
    std::array<uint8_t, cp::id_block_bytes> id = {0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x1A, 0x5F, 0x13};
    std::fill(id.begin() + 0x10, id.begin() + 0x18, 0xFF);
    id[0x19] = 0x01; // device id 0x0001
    id[0x1A] = 0x01; // one bank
    id[0x1B] = 0x00; // version
    std::copy(id.begin(), id.end(), pak.begin() + 0x20);
    // Summed only after the device id and bank bytes are in place. The bytes above come to 0x6528,
    // so the inverted sum is 0xFFF2 - 0x6528 = 0x9ACA.
    pak_id_sums sums = pak_id_block_sums(pak, 0x20);
    put_word(pak, 0x20 + 0x1C, sums.sum);
    put_word(pak, 0x20 + 0x1E, sums.inverted);
    for (size_t offset : cp::id_block_offsets)
        std::copy_n(pak.begin() + 0x20, cp::id_block_bytes,
                    pak.begin() + static_cast<ptrdiff_t>(offset));
    // Entries 1-4 are set in source because write_index ignores next below the first data page.
    // With next all free and the note table zero, the new pak offers all 123 data pages.
    std::array<uint8_t, cp::page_bytes> source{};
    for (unsigned p = 1; p < cp::first_data_page; ++p)
        put_word(source, 2 * p, cp::page_free);
    std::array<uint16_t, cp::page_count> next{};
    next.fill(cp::page_free);
    write_index(pak, source, next);
    return pak;
}

std::vector<pak_note> pak_whole_notes(pak_bytes pak) {
    pak_report report = check_pak(pak);
    // All or nothing: a pak that is not sound yields no notes, not even those whose chains are
    // whole. An empty result therefore does not prove that the pak holds no notes.
    if (!report.sound())
        return {};
    return report.notes;
}

bool pak_insert_note(std::vector<uint8_t>& pak,
                     const std::array<uint8_t, cp::note_entry_bytes>& entry,
                     std::span<const uint8_t> data, std::string& why) {
    // Every refusal comes before the first write, so when this returns false the pak is unchanged
    // and why holds the reason.
    pak_report report = check_pak(pak);
    if (!report.sound()) {
        why = "the pak does not pass check (cd64-save pak check --repair fixes what it can)";
        return false;
    }
    auto same_note = [&](const pak_note& note) {
        for (size_t i = 0; i < cp::note_entry_bytes; ++i) {
            // Bytes 6-11 are left out. Bytes 6-8 are rewritten on insertion, so the same note may
            // differ there from one pak to another.
            bool compared = i < 6 || i >= 0x0C;
            if (compared && note.entry.bytes[i] != entry[i])
                return false;
        }
        return true;
    };
    for (const pak_note& note : report.notes)
        if (same_note(note)) {
            why = "the pak holds this note already, as note " + std::to_string(note.entry.number) +
                  " (pak delete removes it)";
            return false;
        }
    // Empty data is refused here, which is what makes pages.front() valid further down.
    if (data.empty() || data.size() % cp::page_bytes != 0) {
        why = "the note's data is not whole pages";
        return false;
    }
    size_t wanted = data.size() / cp::page_bytes;
    // With enough pages counted free, the search below is sure to collect as many as wanted, since
    // it reads the same index table as check_pak did.
    if (wanted > report.free_pages) {
        why = "the note needs " + std::to_string(wanted) + " pages and the pak has " +
              std::to_string(report.free_pages) + " free";
        return false;
    }
    std::optional<unsigned> slot;
    for (unsigned n = 0; n < cp::note_count && !slot; ++n)
        if (!note_entry(pak, n).in_use())
            slot = n;
    if (!slot) {
        why = "the pak holds 16 notes, as many as it can";
        return false;
    }
    std::array<uint16_t, cp::page_count> next = index_entries(pak, report.index_used_page);
    std::vector<unsigned> pages;
    // Takes the lowest free pages, which need not be adjacent: with 5, 7 and 8 free, a note of two
    // pages gets 5 and 7, chained in that order.
    for (unsigned p = cp::first_data_page; p < cp::page_count && pages.size() < wanted; ++p)
        if (next[p] == cp::page_free)
            pages.push_back(p);
    for (size_t i = 0; i < pages.size(); ++i) {
        next[pages[i]] = i + 1 < pages.size() ? static_cast<uint16_t>(pages[i + 1]) : cp::chain_end;
        std::copy_n(data.begin() + static_cast<ptrdiff_t>(i * cp::page_bytes), cp::page_bytes,
                    pak.begin() + static_cast<ptrdiff_t>(pages[i] * cp::page_bytes));
    }
    std::array<uint8_t, cp::page_bytes> source{};
    pak_bytes used = page_of(pak, report.index_used_page);
    std::copy(used.begin(), used.end(), source.begin());
    write_index(pak, source, next);
    std::array<uint8_t, cp::note_entry_bytes> stored = entry;
    // The start page the entry came with means nothing in this pak, so it is replaced by the first
    // page taken here. That page is at most 127 and fits the one byte.
    stored[6] = 0;
    stored[7] = static_cast<uint8_t>(pages.front());
    // The flag is added with OR, so the other bits of this byte stay as the caller gave them.
    stored[8] |= cp::note_in_use;
    std::copy(stored.begin(), stored.end(),
              pak.begin() + static_cast<ptrdiff_t>(cp::note_table_page * cp::page_bytes +
                                                   *slot * cp::note_entry_bytes));
    return true;
}

// Unlike insertion, this does not ask for a sound pak: it frees the pages that check_pak could
// follow for the note, which may be none if its start was bad.
bool pak_delete_note(std::vector<uint8_t>& pak, unsigned number, std::string& why) {
    pak_report report = check_pak(pak);
    const pak_note* found = nullptr;
    for (const pak_note& note : report.notes)
        if (note.entry.number == number)
            found = &note;
    // Numbers start at 1, so 0 is refused here and number - 1 below cannot wrap round.
    if (!found) {
        why = "the pak holds no note " + std::to_string(number) + " (pak list shows its notes)";
        return false;
    }
    std::array<uint16_t, cp::page_count> next = index_entries(pak, report.index_used_page);
    for (unsigned page : found->pages)
        next[page] = cp::page_free;
    std::array<uint8_t, cp::page_bytes> source{};
    pak_bytes used = page_of(pak, report.index_used_page);
    std::copy(used.begin(), used.end(), source.begin());
    write_index(pak, source, next);
    // Only the note's entry is cleared; the data pages keep their old bytes and are merely marked
    // free in the index.
    std::fill_n(pak.begin() + static_cast<ptrdiff_t>(cp::note_table_page * cp::page_bytes +
                                                     (number - 1) * cp::note_entry_bytes),
                cp::note_entry_bytes, 0);
    return true;
}

std::vector<uint8_t> pak_note_data(pak_bytes pak, const pak_note& note) {
    std::vector<uint8_t> data;
    // The pages are joined in the order of the chain, not of their numbers: a note on pages 9 and
    // 5 gives page 9 first. The note must come from a report on this same pak. The result is whole
    // pages, the form pak_insert_note takes.
    for (unsigned page : note.pages) {
        pak_bytes bytes = page_of(pak, page);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    return data;
}

bool pak_is_blank(pak_bytes pak) {
    // A pak filled with a single value counts as blank whatever its note table then seems to say;
    // otherwise the note entries alone decide, and the ID blocks and index are not looked at.
    if (std::all_of(pak.begin(), pak.end(), [&](uint8_t b) { return b == pak[0]; }))
        return true;
    for (unsigned n = 0; n < cp::note_count; ++n)
        if (note_entry(pak, n).in_use())
            return false;
    return true;
}

bool pak_has_id_block(pak_bytes pak) {
    for (size_t offset : cp::id_block_offsets)
        if (id_state(pak, offset) != pak_id_state::bad_sums)
            return true;
    return false;
}
