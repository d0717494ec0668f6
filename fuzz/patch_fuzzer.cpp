// libFuzzer entry: every input is one case of run_patch_input.

#include <cstdio>

#include "patch_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The refusals' messages are expected; they would only flood the log.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    run_patch_input(data, size);
    return 0;
}
