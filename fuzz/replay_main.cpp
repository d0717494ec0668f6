// SPDX-License-Identifier: GPL-3.0-or-later
// Replays the inputs kept for a fuzz target (its seeds and its regressions,
// the folders named on the command line) through its libFuzzer entry, in a
// build without libFuzzer. An input that breaks a property aborts, and so
// fails the test; a folder that is missing is a mistake in the build.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        std::filesystem::directory_iterator folder(argv[i], error);
        if (error) {
            std::fprintf(stderr, "cannot read the inputs in %s: %s\n", argv[i],
                         error.message().c_str());
            return 1;
        }
        for (const auto& entry : folder)
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                inputs.push_back(entry.path());
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        std::fprintf(stderr, "%s\n", path.c_str());
        // Exactly the bytes of the file, as the fuzzer hands them over.
        auto* exact = new uint8_t[input.size()];
        std::copy(input.begin(), input.end(), exact);
        LLVMFuzzerTestOneInput(exact, input.size());
        delete[] exact;
    }
    std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
    return 0;
}
