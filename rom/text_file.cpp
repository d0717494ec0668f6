// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/text_file.h"

#include "platform/regular_file.h"

#include <cstdint>
#include <cstdio>

// Reads a regular file whole into a string and sorts failures into missing and unusable. The
// length found on opening sizes the string, and one fread has to fill it. After a short read text
// keeps its full length, so it counts only when the answer is loaded.
text_file_load read_text_file(const std::string& path, std::string& text, std::string& why) {
    int64_t length = 0;
    input_refusal refusal = INPUT_OPENED;
    FILE* file = open_regular_file_for_reading(path.c_str(), &length, &refusal);
    if (!file) {
        if (refusal == INPUT_CANNOT_OPEN) {
            why = "there is none";
            return text_file_load::missing;
        }
        why = input_refusal_words(refusal).clause;
        return text_file_load::unusable;
    }
    text.assign(static_cast<size_t>(length), '\0');
    // A file that shrank after its length was taken is refused, not used in part.
    bool read = std::fread(text.data(), 1, text.size(), file) == text.size();
    std::fclose(file);
    if (!read) {
        why = "it could not be read to its end";
        return text_file_load::unusable;
    }
    return text_file_load::loaded;
}
