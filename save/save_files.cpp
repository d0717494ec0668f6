#include "save/save_files.h"

#include "platform/file_replace.h"
#include "platform/regular_file.h"

#include <cstdio>

namespace {

const char* input_refusal_reason(input_refusal refusal) {
    switch (refusal) {
    case INPUT_OPENED:
    case INPUT_CANNOT_OPEN:
        return "it cannot be opened (missing, or not readable)";
    case INPUT_LINK_LOOP:
        return "its name leads into a loop of symbolic links";
    case INPUT_NOT_REGULAR:
        return "it is not a regular file (a folder, FIFO, device or socket)";
    case INPUT_NOT_MEASURABLE:
        return "it is a kernel file whose length is not its content";
    }
    return "it cannot be opened";
}

const char* save_refusal_reason(save_open_refusal refusal) {
    switch (refusal) {
    case SAVE_OPENED:
    case SAVE_CANNOT_OPEN:
        return "cannot be opened for writing";
    case SAVE_FIFO_WITHOUT_READER:
        return "is a FIFO with nothing reading it";
    case SAVE_SOCKET:
        return "is a socket, not a file";
    case SAVE_LINK_LOOP:
        return "is a loop of symbolic links";
    case SAVE_NO_TEMPORARY:
        return "has no folder that can take a temporary file to receive the bytes";
    case SAVE_KERNEL_FILE:
        return "is a kernel file, which keeps no bytes";
    case SAVE_OTHER_USERS_FILE:
        return "is another user's file in a shared folder";
    }
    return "cannot be written";
}

} // namespace

bool read_save_file(const std::string& name, std::vector<uint8_t>& bytes, std::string& why) {
    int64_t length = 0;
    input_refusal refusal = INPUT_OPENED;
    FILE* file = open_regular_file_for_reading(name.c_str(), &length, &refusal);
    if (!file) {
        why = name + " cannot be read: " + input_refusal_reason(refusal);
        return false;
    }
    if (length > save_file_max_bytes) {
        std::fclose(file);
        why = name + " is " + std::to_string(length) + " bytes, more than any save file";
        return false;
    }
    bytes.assign(static_cast<size_t>(length), 0);
    bool whole = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!whole) {
        why = name + " could not be read to its end";
        return false;
    }
    return true;
}

bool write_save_file(const std::string& target, std::span<const uint8_t> bytes, std::string& why) {
    save_target save;
    save_open_refusal refusal = SAVE_OPENED;
    FILE* file = open_save_target(target.c_str(), &save, &refusal);
    if (!file) {
        why = target + " " + save_refusal_reason(refusal);
        return false;
    }
    // A short write leaves the stream in error, and the commit then puts
    // nothing in place.
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    switch (commit_save_target(file, &save)) {
    case SAVE_COMMITTED:
        return true;
    case SAVE_NOT_WRITTEN:
        why = "could not write " + target + "; it is as it was";
        return false;
    case SAVE_KEPT_ASIDE:
        why = "could not write " + target + "; it is as it was, and the bytes are kept in " +
              save.temp_path;
        return false;
    case SAVE_PART_WRITTEN:
        why = "could not write " + target +
              "; it is partly overwritten, and the bytes are kept in " + save.temp_path;
        return false;
    case SAVE_TARGET_GONE:
        why = "could not write " + target +
              ": it was removed meanwhile, and the bytes are kept in " + save.temp_path;
        return false;
    }
    return false;
}
