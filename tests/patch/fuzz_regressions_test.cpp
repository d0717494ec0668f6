// Every input the fuzzer has ever tripped over, kept in fuzz/regressions,
// replayed through the fuzzer's own case with the program's real way out: a
// refusal ends the process with status 1, a case that goes through with 0.
// A crash, a sanitizer report or a stream that differs from the reference
// patcher ends it otherwise.

#include <sys/wait.h>

#include <filesystem>

#include "patch_fixture.h"
#include "patch_input.h"

namespace {

bool refused_or_done(int status) {
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}

TEST(fuzz_regressions, every_kept_input_is_refused_or_patched_as_the_reference_patches_it) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(CD64_FUZZ_REGRESSIONS))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            inputs.push_back(entry.path());
    ASSERT_FALSE(inputs.empty()) << "no inputs in " << CD64_FUZZ_REGRESSIONS;
    for (const auto& path : inputs) {
        SCOPED_TRACE(path.filename().string());
        byte_vector input = read_file(path.string());
        EXPECT_EXIT(
            {
                if (!std::freopen("/dev/null", "w", stdout))
                    std::_Exit(2);
                run_patch_input(input.data(), input.size());
                std::exit(0);
            },
            refused_or_done, "");
    }
}

} // namespace
