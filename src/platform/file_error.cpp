#include "platform/file_error.h"

#include <cerrno>
#include <cstring>

#include "platform/file_replace.h"
#include "platform/regular_file.h"

const char* file_error_reason(int error) {
    switch (error) {
    case EISDIR:
        return "It is a folder";
    case 0:
        return std::strerror(EIO); // a failure that left no errno value
    default:
        return std::strerror(error);
    }
}

refusal_words save_refusal_words(save_open_refusal refusal) {
    switch (refusal) {
    case SAVE_OPENED:
        return {"%s is open", false};
    case SAVE_CANNOT_OPEN:
        return {"Could not open %s", true};
    case SAVE_FIFO_WITHOUT_READER:
        return {"%s is a FIFO with nothing reading it", false};
    case SAVE_SOCKET:
        return {"%s is a socket, not a file", false};
    case SAVE_LINK_LOOP:
        return {"%s is a loop of symbolic links", false};
    case SAVE_NO_TEMPORARY:
        return {"Could not make a temporary file to receive %s", true};
    case SAVE_KERNEL_FILE:
        return {"%s is not a file stored on disk: it cannot keep a save", false};
    case SAVE_OTHER_USERS_FILE:
        return {"%s belongs to another user in a folder others may write: it is not written",
                false};
    case SAVE_TARGET_CHANGED:
        return {"%s changed while it was being opened: it is not written", false};
    }
    return {"Could not open %s", true}; // not reached: every refusal has its words above
}

const char* save_outcome_sentence(save_commit_outcome outcome, bool kept, save_source source) {
    bool download = source == SAVE_FROM_DOWNLOAD;
    switch (outcome) {
    case SAVE_COMMITTED:
    case SAVE_NOT_WRITTEN:
        return nullptr;
    case SAVE_KEPT_ASIDE:
        if (download)
            return kept ? "%s is as it was; the bytes received are kept in %s"
                        : "%s is as it was; the bytes received are lost";
        return kept ? "%s is as it was; the converted image is kept in %s"
                    : "%s is as it was; the converted image is lost";
    case SAVE_PART_WRITTEN:
        if (download)
            return kept ? "%s is partly overwritten; the bytes received are kept in %s"
                        : "%s is partly overwritten; the bytes received are lost";
        return kept ? "%s is partly overwritten; the converted image is kept in %s"
                    : "%s is partly overwritten; the converted image is lost";
    case SAVE_TARGET_GONE:
        if (download)
            return kept ? "%s was removed while the download ran; the bytes received are kept in %s"
                        : "%s was removed while the download ran; the bytes received are lost";
        return kept ? "%s was removed while it was being written; the converted image is kept in %s"
                    : "%s was removed while it was being written; the converted image is lost";
    }
    return nullptr; // not reached: every outcome is named above
}

input_refusal_text input_refusal_words(input_refusal refusal) {
    switch (refusal) {
    case INPUT_OPENED:
        return {{"%s is open", false}, "it is open"};
    case INPUT_CANNOT_OPEN:
        return {{"Could not open %s", true}, "it cannot be opened"};
    case INPUT_LINK_LOOP:
        return {{"%s is a loop of symbolic links", false},
                "its name leads into a loop of symbolic links"};
    case INPUT_NOT_REGULAR:
        return {{"%s is not a regular file", false},
                "it is not a regular file (a folder, FIFO, device or socket)"};
    case INPUT_NOT_MEASURABLE:
        return {{"The length of %s cannot be measured: it is not a file stored on disk", false},
                "it is a kernel file whose length is not its content"};
    }
    return {{"Could not open %s", true}, "it cannot be opened"}; // not reached
}
