// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom_input.h"

#include "n64/byte_order.h"
#include "rom/info_report.h"
#include "rom/rom_catalogue.h"
#include "rom/rom_facts.h"
#include "rom/rom_verdict.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

// Puts one fuzz input through the ROM readers and compares answers that must agree with each
// other. An image is read whole, swapped back to its given order and read again for its head
// alone, then examined, printed and judged, once without a catalogue and once with one built
// around its own MD5. A catalogue's text is parsed, and its entries are then looked up through its
// own index. Each check returns a fixed message at the first mismatch, so the later ones can build
// on what the earlier ones established.
const char* run_rom_header_input(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the end is the sanitizer's to see.
    std::vector<uint8_t> input(data, data + size);
    image_file image;
    read_image_bytes("fuzz.z64", input, image);
    if (image.size != size || image.native.size() != size)
        return "the image read is not the bytes given";
    if (image.order) {
        std::vector<uint8_t> back = image.native;
        n64_swap_from_native(*image.order, back);
        if (!std::equal(back.begin(), back.end(), data, data + size))
            return "the byte order does not swap back to the bytes read";
    }
    if (image.tail.kind != n64_find_overdump(image.native).kind ||
        image.tail.kept_bytes != n64_find_overdump(image.native).kept_bytes)
        return "the overdump found in one pass is not the one in the bytes";
    // The head alone tells the same.
    image_file head;
    read_image_bytes("fuzz.z64", input, head, image_keeping::head);
    if (head.tail.kind != image.tail.kind || head.digests.md5 != image.digests.md5 ||
        head.trimmed_md5 != image.trimmed_md5)
        return "the image read for its head alone differs";
    // This MD5 is of the bytes in the order they were given, while the catalogue key below is of
    // the native-order bytes.
    if (image.tail.kind != overdump_kind::none &&
        image.trimmed_md5 != md5_of(std::span<const uint8_t>(data, image.tail.kept_bytes)))
        return "the MD5 of an overdump's first part is not of those bytes";
    // A catalogue that knows this very image, so the catalogue's roads run too.
    rom_catalogue catalogue;
    std::string why;
    std::string md5 = hex_digest(md5_of(image.native));
    // The [b1] in the name is what makes this catalogue call the image a bad dump, and the last
    // check of the loop depends on it.
    if (!parse_catalogue("[" + md5 + "]\nGoodName=Fuzz (U) [b1]\nSaveType=SRAM\nMempak=Yes\n",
                         catalogue, why))
        return "a catalogue of one entry is refused";
    // The casts give both list elements one type; a bare nullptr beside a pointer would leave the
    // loop's list without a type to deduce.
    for (const rom_catalogue* known : {static_cast<const rom_catalogue*>(nullptr),
                                       static_cast<const rom_catalogue*>(&catalogue)}) {
        rom_facts facts = examine_image(image, known);
        if (facts.tail.kept_bytes > image.size)
            return "an overdump keeps more than the image";
        std::ostringstream text, json;
        print_info_text(facts, known != nullptr, text);
        print_info_json(facts, known != nullptr, json);
        if (json.str().find('\n') != json.str().size() - 1)
            return "the JSON object is not one line";
        rom_verdict verdict = judge_image(facts, known != nullptr);
        // Checked one way only: a verdict of whole needs matching sums and a known byte order, but
        // an image that has both may still be judged not whole.
        if (verdict.whole && (!facts.crcs_match || !image.order))
            return "verify passes an image whose header does not check";
        if (known && verdict.whole)
            return "verify passes an image the catalogue calls a bad dump";
    }
    return nullptr;
}

const char* run_rom_catalogue_input(const uint8_t* data, size_t size) {
    // Built from pointer and length, so a zero byte inside the input reaches the parser instead of
    // ending the text.
    std::string text(reinterpret_cast<const char*>(data), size);
    rom_catalogue catalogue;
    std::string why;
    if (!parse_catalogue(text, catalogue, why)) {
        if (why.empty())
            return "a refused catalogue says not why";
        if (!catalogue.entries.empty() || !catalogue.by_md5.empty())
            return "a refused catalogue keeps entries";
        return nullptr;
    }
    if (catalogue.by_md5.size() != catalogue.entries.size())
        return "an entry is not found by its MD5";
    for (const catalogue_entry& entry : catalogue.entries) {
        // Compares addresses, not contents: the lookup must lead to this very element of entries.
        if (find_by_md5(catalogue, entry.md5) != &entry)
            return "an entry is not found by its MD5";
        if (entry.good_name.empty())
            return "an entry without a name is kept";
        if (!entry.ref_md5.empty() && !find_by_md5(catalogue, entry.ref_md5))
            return "a RefMD5 that names no entry is kept";
    }
    return nullptr;
}
