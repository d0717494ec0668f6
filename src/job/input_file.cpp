#include "job/input_file.h"

#include <cerrno>

#include "platform/file_error.h"
#include "platform/regular_file.h"

namespace {

// By input_refusal; each names the file as typed.
constexpr const char* refusal_messages[] = {
    "",
    "\nCould not open %s!\n",
    "\n%s is a loop of symbolic links!\n",
    "\n%s is not a regular file!\n",
    "\nThe length of %s cannot be measured: it is not a file stored on disk!\n",
};
static_assert(sizeof refusal_messages / sizeof *refusal_messages == INPUT_NOT_MEASURABLE + 1);

} // namespace

FILE* open_input_file(const char* name, int32_t* length) {
    return open_input_file(name, length, nullptr);
}

FILE* open_input_file(const char* name, int32_t* length, const char* missing_note) {
    input_refusal refusal = INPUT_OPENED;
    int64_t measured = 0;
    int error = 0;
    FILE* file = open_regular_file_for_reading(name, &measured, &refusal, &error);
    if (!file) {
        std::printf(refusal_messages[refusal], name);
        if (refusal == INPUT_CANNOT_OPEN && missing_note && error == ENOENT)
            std::printf("%s (%s)\n", file_error_reason(error), missing_note);
        else if (refusal == INPUT_CANNOT_OPEN)
            std::printf("%s\n", file_error_reason(error));
        return nullptr;
    }
    if (measured > INT32_MAX) {
        std::fclose(file);
        std::printf("\n%s is too large: 2 GiB or more!\n", name);
        return nullptr;
    }
    *length = static_cast<int32_t>(measured);
    return file;
}
