// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/input_file.h"

#include <cerrno>

#include "platform/file_error.h"
#include "platform/regular_file.h"

// Opens a regular file for reading and, when it cannot, prints the reason. The short form only
// passes on a null note; the long one does the work. On failure the caller gets null and *length
// keeps its old value.
FILE* open_input_file(const char* name, int32_t* length) {
    return open_input_file(name, length, nullptr);
}

FILE* open_input_file(const char* name, int32_t* length, const char* missing_note) {
    input_refusal refusal = INPUT_OPENED;
    int64_t measured = 0;
    int error = 0;
    FILE* file = open_regular_file_for_reading(name, &measured, &refusal, &error);
    if (!file) {
        refusal_words words = input_refusal_words(refusal).line;
        std::printf("\n");
        // The refusal's sentence is itself the format, with name as its one argument, so it may
        // ask for one string and no more.
        std::printf(words.sentence, name);
        std::printf("!\n");
        if (words.system_reason && missing_note && error == ENOENT)
            std::printf("%s (%s)\n", file_error_reason(error), missing_note);
        else if (words.system_reason)
            std::printf("%s\n", file_error_reason(error));
        return nullptr;
    }
    // Checked while still 64 bits wide, before the cast could cut it: 2147483647 bytes pass,
    // 2147483648 do not. The file is closed here because the caller gets no handle to close.
    if (measured > INT32_MAX) {
        std::fclose(file);
        std::printf("\n%s is too large: 2 GiB or more!\n", name);
        return nullptr;
    }
    *length = static_cast<int32_t>(measured);
    return file;
}
