// One libFuzzer executable per target; DD_FUZZ_TARGET names it.
#include <cstdio>
#include <cstdlib>

#include "targets/FuzzTargets.h"

namespace {

// Set once by LLVMFuzzerInitialize, which libFuzzer calls before the first input; an unknown name
// aborts there, so LLVMFuzzerTestOneInput uses the pointer without a null check.
const ddfuzz::Target* target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    target = ddfuzz::FindTarget(DD_FUZZ_TARGET);
    if (!target) {
        std::fprintf(stderr, "no fuzz target named %s\n", DD_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return target->run(data, size);
}
