// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_replace.h"
#include "platform/regular_file.h"

// The text may sit in strerror's own buffer, which a later strerror call can overwrite: use or
// copy it before asking for another.
const char* file_error_reason(int error) {
    switch (error) {
    case EISDIR:
        return "It is a folder";
    case 0:
        // strerror(0) would report success in the middle of a failure message, so a zero becomes
        // the general input/output error.
        return std::strerror(EIO); // a failure that left no errno value
    default:
        return std::strerror(error);
    }
}

// Each format takes the target's name as its one %s. The flag is true where the words alone do not
// say why, so that the system's reason for the errno value belongs after them; where it is false
// the sentence is already the whole explanation.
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

namespace {

// The sentences for one source of bytes: kept (with where) and lost.
struct outcome_sentences {
    // Index 0 is the sentence for lost bytes, with one %s for the target; index 1 is for kept
    // bytes, with a second %s for where they are. Swapping a pair would make a one-name format
    // drop the place, or leave a two-name format without one.
    const char* kept_aside[2];
    const char* part_written[2];
    const char* target_gone[2];
};

const outcome_sentences& sentences_of(save_source source) {
    // The pairs are matched to the members by position alone: kept_aside, part_written,
    // target_gone. The tables are static because the caller gets a reference to one.
    static const outcome_sentences download = {
        {"%s is as it was; the bytes received are lost",
         "%s is as it was; the bytes received are kept in %s"},
        {"%s is partly overwritten; the bytes received are lost",
         "%s is partly overwritten; the bytes received are kept in %s"},
        {"%s was removed while the download ran; the bytes received are lost",
         "%s was removed while the download ran; the bytes received are kept in %s"},
    };
    static const outcome_sentences conversion = {
        {"%s is as it was; the converted image is lost",
         "%s is as it was; the converted image is kept in %s"},
        {"%s is partly overwritten; the converted image is lost",
         "%s is partly overwritten; the converted image is kept in %s"},
        {"%s was removed while it was being written; the converted image is lost",
         "%s was removed while it was being written; the converted image is kept in %s"},
    };
    static const outcome_sentences save_tool = {
        {"%s is as it was; the new save is lost", "%s is as it was; the new save is kept in %s"},
        {"%s is partly overwritten; the new save is lost",
         "%s is partly overwritten; the new save is kept in %s"},
        {"%s was removed while it was being written; the new save is lost",
         "%s was removed while it was being written; the new save is kept in %s"},
    };
    switch (source) {
    case SAVE_FROM_DOWNLOAD:
        return download;
    case SAVE_FROM_CONVERSION:
        return conversion;
    case SAVE_FROM_SAVE_TOOL:
        return save_tool;
    }
    return download; // not reached: every source is named above
}

} // namespace

// The bool serves as the index into a pair: false picks 0, true picks 1. SAVE_PART_WRITTEN with
// kept true and SAVE_FROM_CONVERSION gives "%s is partly overwritten; the converted image is kept
// in %s".
const char* save_outcome_sentence(save_commit_outcome outcome, bool kept, save_source source) {
    const outcome_sentences& sentences = sentences_of(source);
    switch (outcome) {
    case SAVE_COMMITTED:
    case SAVE_NOT_WRITTEN:
        // Neither outcome has a sentence about the fate of the bytes, so a caller must test for
        // null before formatting the result.
        return nullptr;
    case SAVE_KEPT_ASIDE:
        return sentences.kept_aside[kept];
    case SAVE_PART_WRITTEN:
        return sentences.part_written[kept];
    case SAVE_TARGET_GONE:
        return sentences.target_gone[kept];
    }
    return nullptr; // not reached: every outcome is named above
}

// Each refusal has two wordings: a sentence with a place for the name, and a clause without one
// that can follow text already naming the file.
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

// The error counts only for a refusal whose flag asks for the system's reason. INPUT_CANNOT_OPEN
// with ENOENT gives "it cannot be opened: No such file or directory"; INPUT_LINK_LOOP gives its
// clause alone, whatever the error.
std::string input_refusal_clause(input_refusal refusal, int error) {
    input_refusal_text words = input_refusal_words(refusal);
    std::string clause = words.clause;
    if (words.line.system_reason)
        clause += std::string(": ") + file_error_reason(error);
    return clause;
}

// The first snprintf only measures, the second writes. Both names are passed each time: a format
// with a single %s ignores the second. The format itself must be one of the fixed texts, while a
// percent sign inside a name is copied as it is.
std::string refusal_sentence(const char* format, const std::string& name, const std::string& kept) {
    int length = std::snprintf(nullptr, 0, format, name.c_str(), kept.c_str());
    // A negative length, snprintf's sign of failure, becomes 0 here; cast unchanged to size_t it
    // would ask for an enormous string.
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    // The extra 1 is room for the closing null, which lands on the string's own terminator. "%s is
    // open" with "a.sav" measures 13, so the size given is 14; passing 13 would cut off the last
    // letter.
    std::snprintf(text.data(), text.size() + 1, format, name.c_str(), kept.c_str());
    return text;
}
