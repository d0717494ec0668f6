// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/data_file.h"

#include <cstdio>
#include <cstring>

#include "job/input_file.h"
#include "job/job_state.h"
#include "job/options.h"
#include "job/save_file.h"
#include "n64/save_format.h"

namespace {

// Opens the file a command works on and, for a mempak image, moves its start past the header. The
// command code picks the direction: a command that writes goes to open_save_file, any other has
// its input opened and measured. skip_mempak_header relies on the open file and the length that
// open_data_file leaves in job.
constexpr auto& MEMPAK_IMAGE_MARK = dexdrive::signature;
constexpr size_t MEMPAK_IMAGE_MARK_SIZE = sizeof MEMPAK_IMAGE_MARK - 1;
constexpr int32_t MEMPAK_IMAGE_HEADER_SIZE = dexdrive::header_bytes;

} // namespace

int open_data_file() {
    const char* name = job.data_file_name;
    if (!name) {
        std::printf("\nCould not open (null)!\n");
        std::printf("%s needs the name of a file after the switches\n", command_switch());
        return 1;
    }
    if (command_writes_file(job.command_code))
        return open_save_file(name);
    job.data_file = open_input_file(name, &job.data_length);
    return job.data_file ? 0 : 1;
}

int skip_mempak_header() {
    char mark[MEMPAK_IMAGE_MARK_SIZE];
    size_t got = std::fread(mark, 1, sizeof mark, job.data_file);
    // A file shorter than the mark, even an empty one, is no error here: it counts as having no
    // header and is rewound.
    if (got == sizeof mark && std::memcmp(mark, MEMPAK_IMAGE_MARK, sizeof mark) == 0) {
        if (job.data_length < MEMPAK_IMAGE_HEADER_SIZE) {
            std::printf("\n%s is too short for the mempak image header it begins with!\n",
                        job.data_file_name);
            return 1;
        }
        std::fseek(job.data_file, MEMPAK_IMAGE_HEADER_SIZE, SEEK_SET);
        // The length must shrink with the moved start, or an upload would ask for bytes past the
        // end: 36928 bytes less a header of 4160 leave 32768. A file that is all header leaves 0.
        job.data_length -= MEMPAK_IMAGE_HEADER_SIZE;
        return 0;
    }
    std::fseek(job.data_file, 0, SEEK_SET);
    return 0;
}
