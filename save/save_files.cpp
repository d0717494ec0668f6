// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/save_files.h"

#include "platform/file_error.h"
#include "platform/file_replace.h"
#include "platform/regular_file.h"

#include <cstdio>

// Reads save files whole into memory and writes them through a save target that is filled first
// and committed afterwards. Both functions return true on success and leave why alone; on failure
// they return false with a message in it. The reader closes its own stream on each path after the
// open, while the writer hands its stream to commit_save_target and does not touch it again.
bool read_save_file(const std::string& name, std::vector<uint8_t>& bytes, std::string& why) {
    int64_t length = 0;
    input_refusal refusal = INPUT_OPENED;
    int error = 0;
    FILE* file = open_regular_file_for_reading(name.c_str(), &length, &refusal, &error);
    if (!file) {
        why = name + " cannot be read: " + input_refusal_clause(refusal, error);
        return false;
    }
    // Tested before the buffer is sized, which bounds the memory used: 1048576 bytes are read,
    // 1048577 are refused.
    if (length > save_file_max_bytes) {
        std::fclose(file);
        why = name + " is " + std::to_string(length) + " bytes, more than any save file";
        return false;
    }
    bytes.assign(static_cast<size_t>(length), 0);
    // An empty file asks for zero bytes and gets zero, so it counts as whole.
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
        refusal_words words = save_refusal_words(refusal);
        why = refusal_sentence(words.sentence, target) +
              (words.system_reason ? std::string(": ") + file_error_reason(save.error) : "");
        return false;
    }
    // A short write leaves the stream in error, and the commit then puts
    // nothing in place.
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    save_commit_outcome outcome = commit_save_target(file, &save);
    if (outcome == SAVE_COMMITTED)
        return true;
    why = "could not write " + target + ": " + file_error_reason(save.error);
    // May be null; the message then ends by saying the target is as it was.
    const char* what_became =
        save_outcome_sentence(outcome, save.temp_path[0] != '\0', SAVE_FROM_SAVE_TOOL);
    why += what_became ? "; " + refusal_sentence(what_became, target, save.temp_path)
                       : "; it is as it was";
    return false;
}
