// SPDX-License-Identifier: GPL-3.0-or-later
// Every input the fuzzer has ever tripped over, kept in fuzz/regressions/patch,
// replayed through the fuzzer's own case: the checks and tables over exact
// buffers, the entry points over files, and both streams against the
// reference patcher.

#include <filesystem>

#include "patch_fixture.h"
#include "patch_input.h"

namespace {

TEST(FuzzRegressions, EveryKeptInputIsRefusedOrPatchedAsTheReferencePatchesIt) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(CD64_FUZZ_REGRESSIONS))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            inputs.push_back(entry.path());
    ASSERT_FALSE(inputs.empty()) << "no inputs in " << CD64_FUZZ_REGRESSIONS;
    for (const auto& path : inputs) {
        SCOPED_TRACE(path.filename().string());
        byte_vector input = read_file(path.string());
        const char* difference = run_patch_input(input.data(), input.size());
        EXPECT_EQ(difference, nullptr) << difference;
    }
}

} // namespace
