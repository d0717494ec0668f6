// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/rom_verdict.h"

#include "rom/good_tags.h"

namespace {

// Turns the facts of one image into a verdict and the line to print for it. judge_image is a chain
// of early returns, so the order of its tests decides which reason is told: byte order, length,
// the boot code's check, then what the catalogue and the DAT know, then overdumps and unknown
// images. Later tests rely on earlier ones, above all on check_chip having a value once the CRC
// tests are passed. A success leaves through start, which can still refuse it for its byte order.
constexpr const char* dump_again = "clean the cartridge's contacts and dump it again";

// Each verdict that is not whole is made here, so all of them carry the same prefix.
rom_verdict failed(const std::string& why) {
    return {false, "FAILED: " + why};
}

} // namespace

rom_verdict judge_image(const rom_facts& facts, bool catalogue_read) {
    const image_file& image = *facts.image;
    uint64_t size = image.size;
    if (!image.order) {
        // A text file or another program's data, unless it is as long as a
        // cartridge: then it may be a dump whose first bytes came back wrong.
        std::string verdict = "not an N64 ROM image (its first bytes are no N64 header's)";
        // The first comparison also keeps an empty file out, since 0 leaves no remainder either.
        if (size >= n64_smallest_cartridge && size % n64_smallest_cartridge == 0)
            return failed(verdict + "; if it is a dump, " + dump_again);
        return failed(verdict + ": not a dump of a cartridge");
    }
    // examine_image sets checked_area only together with has_header, so past this point the stored
    // words were really read from the image.
    if (!facts.checked_area)
        return failed(std::to_string(size) +
                      " bytes, too short for an N64 image (the boot code's check starts at "
                      "0x1000): a file cut short; copy it or dump the cartridge again");
    std::string stored = crc_pair_text(facts.stored);
    // Shorter than any cartridge, an image whose check fails is most likely
    // the start of one, cut short in a copy.
    std::string bad = size < n64_smallest_cartridge
                          ? "; " + std::to_string(size) + " bytes, shorter than any cartridge (" +
                                std::to_string(n64_smallest_cartridge) +
                                "): a file cut short; copy it or dump the cartridge again"
                          : ": a bad dump; " + std::string(dump_again);
    // No chip means that the boot code is unknown and no known chip's check matched, so there are
    // no computed words to show beside the stored ones.
    if (!facts.check_chip)
        return failed("the header CRCs " + stored + " are no boot code's check of the bytes" + bad);
    // Here the chip is known and both pairs can be shown. Past this test check_chip has a value,
    // which the dereferences below count on.
    if (!facts.crcs_match)
        return failed("the header CRCs " + stored + " differ from the " +
                      cic_info(*facts.check_chip).name + " boot code's check of the bytes, " +
                      crc_pair_text(facts.computed) + bad);
    // The command converts to z64 as it trims, so it settles the byte order of a little-endian
    // overdump too, which is told of its tail and never reaches start.
    std::string trim = "trim the overdump: cd64-rom convert --trim --to z64 " + image.name + " OUT";
    // The CD64 boots images in native or byte-swapped order; a whole dump in
    // the little-endian order is refused here, where a bad one is told first.
    auto start = [&](rom_verdict ok) {
        if (!ok.whole || image.order != n64_byte_order::little_endian)
            return ok;
        return failed("a little-endian (.n64) image, which will not start: cd64-rom convert "
                      "--to z64 " +
                      image.name + " OUT");
    };
    const dat_match* in_dat = facts.in_dat ? &*facts.in_dat : nullptr;
    // One source is enough to call an image known or unknown. The pointers and optionals of a
    // source that was not searched are empty, so the tests below work with either alone.
    if (catalogue_read || facts.dat) {
        // Being in the catalogue is not enough: a tag in the GoodName can mark a known dump as
        // something else than the cartridge's content, and the first such tag decides. This comes
        // before the DAT is asked, so it holds even where the DAT lists the same MD5 as a game.
        if (facts.entry) {
            for (const good_tag_row* tag : tags_of(facts.entry->good_name))
                if (tag->not_the_cartridge)
                    return failed("the catalogue knows it as " + facts.entry->good_name + " (" +
                                  tag->opening + "] " + tag->meaning + "): " + tag->advice);
        }
        // Compared by its exact spelling; a rom with another status, or none, goes on.
        if (in_dat && in_dat->rom->status == "baddump")
            return failed("the DAT knows it as " + in_dat->game->name +
                          ", a bad dump: " + dump_again);
        // The DAT's name is the one users know; the catalogue's where the
        // DAT has none.
        if (facts.entry || in_dat)
            return start(
                {true,
                 "OK: header CRCs match (" + std::string(cic_info(*facts.check_chip).name) +
                     "), a known dump: " + (in_dat ? in_dat->game->name : facts.entry->good_name)});
        // Comes after the lookup of the whole image, so an image listed as it stands is a known
        // dump even when its end looks like an overdump's tail.
        if (facts.trimmed_entry || facts.trimmed_in_dat)
            return failed("an overdump: " + overdump_text(facts) + ", and the first " +
                          std::to_string(facts.tail.kept_bytes) + " are " +
                          (facts.trimmed_in_dat ? facts.trimmed_in_dat->game->name
                                                : facts.trimmed_entry->good_name) +
                          "; " + trim);
        // The image is unknown without its tail as well, so the advice to trim cannot name what
        // would be left.
        if (facts.tail.kind != overdump_kind::none)
            return failed("an overdump: " + overdump_text(facts) + "; " + trim);
        // Overdumps have left by now, so a tail is not what makes the MD5 differ from this
        // entry's.
        if (facts.crc_entry)
            return failed("its MD5 is not in the catalogue, and the bytes differ from the known "
                          "dump of " +
                          facts.crc_entry->good_name +
                          " with these header CRCs (another revision, a hack or a bad dump); " +
                          dump_again);
        // With only a DAT the header CRCs were looked up nowhere, so this line speaks of the MD5
        // alone.
        if (!catalogue_read)
            return failed("its MD5 is in no game of the DAT: an unknown image; " +
                          std::string(dump_again) + " to see whether the bytes stay the same");
        return failed("its MD5 is in no entry of the catalogue, nor are its header CRCs: an "
                      "unknown image; " +
                      std::string(dump_again) + " to see whether the bytes stay the same");
    }
    // With no list read, the tail found in the bytes themselves is still reason enough to refuse.
    if (facts.tail.kind != overdump_kind::none)
        return failed("an overdump: " + overdump_text(facts) + "; " + trim);
    // This success rests on less than the one above, and its line tells the user so.
    return start(
        {true, "OK: header CRCs match (" + std::string(cic_info(*facts.check_chip).name) +
                   "); only the header was checked, with no catalogue to know the MD5 by"});
}
