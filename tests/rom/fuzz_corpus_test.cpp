// The seeds of cd64-rom's two fuzzers, and every input they ever tripped
// over (kept beside the seeds), replayed through the fuzzers' own cases.

#include "rom_input.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using case_function = const char* (*)(const uint8_t*, size_t);

void replay(const std::string& folder, case_function run_case) {
    size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        bytes input = read_file(entry.path().string());
        const char* difference = run_case(input.data(), input.size());
        EXPECT_EQ(difference, nullptr) << difference;
        ++inputs;
    }
    EXPECT_GT(inputs, 0u) << "no inputs in " << folder;
}

TEST(RomFuzzCorpus, EveryHeaderInputIsReadWithoutAFault) {
    replay(CD64_ROM_CORPUS "/header", run_rom_header_input);
}

TEST(RomFuzzCorpus, EveryCatalogueInputIsParsedOrRefusedWhole) {
    replay(CD64_ROM_CORPUS "/catalogue", run_rom_catalogue_input);
}

} // namespace
