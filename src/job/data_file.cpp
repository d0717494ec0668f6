#include "job/data_file.h"

#include <cstdio>
#include <cstring>

#include "job/job_state.h"
#include "job/save_file.h"

namespace {

constexpr char MEMPAK_IMAGE_MARK[] = "123-456-STD";
constexpr size_t MEMPAK_IMAGE_MARK_SIZE = sizeof MEMPAK_IMAGE_MARK - 1;
constexpr int32_t MEMPAK_IMAGE_HEADER_SIZE = 4160;

const char* printable_name(const char* name) {
    return name ? name : "(null)";
}

int measure_data_file() {
    if (std::fseek(job.data_file, 0, SEEK_END) != 0)
        return 1;
    long length = std::ftell(job.data_file);
    if (length < 0 || length > INT32_MAX || std::fseek(job.data_file, 0, SEEK_SET) != 0)
        return 1;
    job.data_length = static_cast<int32_t>(length);
    return 0;
}

} // namespace

int open_data_file() {
    const char* name = job.data_file_name;
    if (name && command_reads_file(job.command_code)) {
        job.data_file = std::fopen(name, "rb");
        if (job.data_file && measure_data_file() == 0)
            return 0;
    } else if (name && command_writes_file(job.command_code)) {
        return open_save_file(name);
    }
    std::printf("\nCould not open %s!\n", printable_name(name));
    return 1;
}

int skip_mempak_header() {
    char mark[MEMPAK_IMAGE_MARK_SIZE];
    size_t got = std::fread(mark, 1, sizeof mark, job.data_file);
    if (got == sizeof mark && std::memcmp(mark, MEMPAK_IMAGE_MARK, sizeof mark) == 0) {
        if (job.data_length < MEMPAK_IMAGE_HEADER_SIZE) {
            std::printf("\n%s is too short for the mempak image header it begins with!\n",
                        job.data_file_name);
            return 1;
        }
        std::fseek(job.data_file, MEMPAK_IMAGE_HEADER_SIZE, SEEK_SET);
        job.data_length -= MEMPAK_IMAGE_HEADER_SIZE;
        return 0;
    }
    std::fseek(job.data_file, 0, SEEK_SET);
    return 0;
}
