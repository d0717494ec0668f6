// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/rom_convert.h"

#include "n64/overdump.h"
#include "platform/file_replace.h"
#include "rom/image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

int fail(std::ostream& err, const std::string& text) {
    err << "cd64-rom: " << text << "\n";
    return 1;
}

} // namespace

int convert_image(const rom_request& request, std::ostream& out, std::ostream& err) {
    const std::string& in = request.files[0];
    const std::string& target = request.files[1];
    image_file image;
    std::string why;
    // Read whole before the target is opened: IN and OUT may be one file.
    if (!read_image_file(in, image, why))
        return fail(err, in + " cannot be read: " + why);
    if (!image.order)
        return fail(err, in + " is not an N64 ROM image (its first bytes are no N64 header's): "
                              "nothing to convert");
    const n64_byte_order_row& from = n64_byte_order_info(*image.order);
    const n64_byte_order_row& to = n64_byte_order_info(*request.to);
    if (!n64_order_fits_length(*image.order, image.native.size()))
        return fail(err, in + " is " + std::to_string(image.native.size()) +
                             " bytes, not a multiple of 4: not a whole image in the " + from.name +
                             " order");
    std::vector<uint8_t>& bytes = image.native;
    // Said once OUT is open: onto standard output it goes to standard error.
    std::string trimmed;
    if (request.trim) {
        overdump tail = n64_find_overdump(bytes);
        if (tail.kind == overdump_kind::none)
            trimmed = "cd64-rom: " + in + " has no overdump: nothing to trim\n";
        else
            trimmed = "cd64-rom: trimmed " + std::to_string(bytes.size() - tail.kept_bytes) +
                      " bytes of overdump, kept the first " + std::to_string(tail.kept_bytes) +
                      "\n";
        bytes.resize(tail.kept_bytes);
    }
    if (!n64_order_fits_length(*request.to, bytes.size()))
        return fail(err, in + " is " + std::to_string(bytes.size()) +
                             " bytes, not a multiple of 4: it cannot be written in the " + to.name +
                             " order (" + to.extension + ")");
    n64_swap_from_native(*request.to, bytes);

    save_target save;
    save_open_refusal refusal = SAVE_OPENED;
    FILE* file = open_save_target(target.c_str(), &save, &refusal);
    // The report of what was written must not land in the image itself.
    bool onto_standard_output = file && save_target_is(&save, 1);
    std::ostream& report = onto_standard_output ? err : out;
    report << trimmed;
    if (!file) {
        refusal_words words = save_refusal_words(refusal);
        return fail(
            err,
            refusal_sentence(words.sentence, target) +
                (words.system_reason ? std::string(": ") + file_error_reason(save.error) : ""));
    }
    // A short write leaves the stream in error, and the commit then puts
    // nothing in place: an existing file keeps its bytes, a new one is not made.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        save.error = errno;
    save_commit_outcome outcome = commit_save_target(file, &save);
    if (outcome == SAVE_COMMITTED) {
        report << "cd64-rom: wrote " << target << ": " << bytes.size() << " bytes, " << from.name
               << " to " << to.name << " order (" << to.extension << ")\n";
        return 0;
    }
    std::string failure = "could not write " + target + ": " + file_error_reason(save.error);
    const char* what_became =
        save_outcome_sentence(outcome, save.temp_path[0] != '\0', SAVE_FROM_CONVERSION);
    if (!what_became)
        return fail(err, failure + "; it is as it was");
    fail(err, failure);
    return fail(err, refusal_sentence(what_became, target, save.temp_path));
}
