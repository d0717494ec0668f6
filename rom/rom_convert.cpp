#include "rom/rom_convert.h"

#include "n64/overdump.h"
#include "platform/file_replace.h"
#include "rom/image_file.h"

#include <cstdio>

namespace {

// By save_open_refusal.
constexpr const char* save_refusals[] = {
    "",
    "cannot be opened for writing",
    "is a FIFO with nothing reading it",
    "is a socket, not a file",
    "is a loop of symbolic links",
    "has no folder that can take a temporary file to receive the bytes",
};
static_assert(std::size(save_refusals) == SAVE_NO_TEMPORARY + 1);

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
    if (request.trim) {
        overdump tail = n64_find_overdump(bytes);
        if (tail.kind == overdump_kind::none)
            out << "cd64-rom: " << in << " has no overdump: nothing to trim\n";
        else
            out << "cd64-rom: trimmed " << bytes.size() - tail.kept_bytes << " bytes of overdump, "
                << "kept the first " << tail.kept_bytes << "\n";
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
    if (!file)
        return fail(err, target + " " + save_refusals[refusal]);
    // A short write leaves the stream in error, and the commit then puts
    // nothing in place: an existing file keeps its bytes, a new one is not made.
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    save_commit_outcome outcome = commit_save_target(file, &save);
    switch (outcome) {
    case SAVE_COMMITTED:
        out << "cd64-rom: wrote " << target << ": " << bytes.size() << " bytes, " << from.name
            << " to " << to.name << " order (" << to.extension << ")\n";
        return 0;
    case SAVE_KEPT_ASIDE:
        return fail(err, "could not write " + target +
                             "; it is as it was, and the bytes are kept in " + save.temp_path);
    case SAVE_PART_WRITTEN:
        return fail(err, "could not write " + target +
                             "; it is partly overwritten, and the bytes "
                             "are kept in " +
                             save.temp_path);
    default:
        return fail(err, "could not write " + target + "; it is as it was");
    }
}
