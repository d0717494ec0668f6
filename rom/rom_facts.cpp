// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/rom_facts.h"

#include "n64/rom_header.h"

#include <algorithm>
#include <cstdio>

// Gathers the header, check, overdump and lookup results of one image into a rom_facts, and words
// two of them as text. examine_image goes from the header to the boot code's check, then to the
// catalogue and the DAT, and later steps rely on what earlier ones set: the check needs
// has_header, and the search by header CRCs needs the MD5 lookups to have found nothing. The
// result keeps pointers to the image, the catalogue's entries and the DAT, so these must outlive
// it.
rom_facts examine_image(const image_file& image, const rom_catalogue* catalogue,
                        const rom_dat* dat) {
    // Value-initialised, so whatever a step below skips stays null, false or zero.
    rom_facts facts{};
    facts.image = &image;
    // The header, the boot code and its check read the image's head; the
    // reader found the overdump as it went.
    std::span<const uint8_t> bytes = image.native;
    facts.has_header = image.order.has_value() && image.size >= n64_header::size;
    facts.checked_area = facts.has_header && n64_has_checked_area(image.size);
    facts.tail = image.tail;
    if (facts.has_header) {
        facts.boot_code_crc = n64_boot_code_crc(bytes);
        facts.boot_chip = n64_identify_cic(bytes);
        facts.stored = n64_stored_header_crcs(bytes);
    }
    if (facts.checked_area) {
        // A chip named by the boot code wins, whether its check matches or not. Only for an
        // unknown boot code is a chip searched for by its check, and that search may find none.
        facts.check_chip = facts.boot_chip ? facts.boot_chip : n64_find_matching_cic(bytes);
        if (facts.check_chip)
            facts.computed = n64_compute_header_crcs(bytes, *facts.check_chip);
        // Without a chip computed was never filled in, so check_chip is tested first: otherwise a
        // header whose stored words are zero would pass as a match.
        facts.crcs_match = facts.check_chip && facts.computed == facts.stored;
        // The check of a small cartridge reads zeros past its end, where its
        // overdump holds more of itself: the header is judged on the image
        // without its tail.
        if (!facts.crcs_match && facts.tail.kind != overdump_kind::none &&
            n64_has_checked_area(facts.tail.kept_bytes)) {
            // first() must not be given more than the span holds, hence the min.
            std::span<const uint8_t> kept =
                bytes.first(std::min(facts.tail.kept_bytes, bytes.size()));
            // The search is made again over the kept bytes, as the one above ran over the whole
            // image.
            auto chip = facts.boot_chip ? facts.boot_chip : n64_find_matching_cic(kept);
            // The facts change only on a match. After a failed second try they still hold the
            // words computed over the whole image, which the verdict prints.
            if (chip && n64_compute_header_crcs(kept, *chip) == facts.stored) {
                facts.check_chip = chip;
                facts.computed = facts.stored;
                facts.crcs_match = true;
            }
        }
    }
    facts.trimmed_md5 = image.trimmed_md5;
    if (catalogue) {
        facts.entry = find_by_md5(*catalogue, hex_digest(image.digests.md5));
        // The MD5 without the tail is tried only when the whole image is unknown, so entry and
        // trimmed_entry are never both set.
        if (!facts.entry && facts.tail.kind != overdump_kind::none)
            facts.trimmed_entry = find_by_md5(*catalogue, hex_digest(facts.trimmed_md5));
        if (!facts.entry && !facts.trimmed_entry && facts.has_header)
            facts.crc_entry = find_by_crc(*catalogue, facts.stored.first, facts.stored.second);
    }
    facts.dat = dat;
    if (dat) {
        facts.in_dat = find_in_dat(*dat, hex_digest(image.digests.md5));
        if (!facts.in_dat && facts.tail.kind != overdump_kind::none)
            facts.trimmed_in_dat = find_in_dat(*dat, hex_digest(facts.trimmed_md5));
    }
    return facts;
}

std::string overdump_text(const rom_facts& facts) {
    // For an image of 16777216 bytes with 4194304 kept, the tail is 12582912 bytes.
    uint64_t tail = facts.image->size - facts.tail.kept_bytes;
    std::string last = "the last " + std::to_string(tail) + " bytes ";
    switch (facts.tail.kind) {
    case overdump_kind::none:
        return {};
    case overdump_kind::repeats:
        return last + "repeat the first " + std::to_string(facts.tail.kept_bytes);
    case overdump_kind::all_zeros:
        return last + "are all 0x00";
    case overdump_kind::all_ones:
        return last + "are all 0xFF";
    }
    return {};
}

std::string crc_pair_text(const header_crcs& crcs) {
    // Two words of eight digits, the space between and the closing NUL: 8 + 1 + 8 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%08X %08X", crcs.first, crcs.second);
    return text;
}
