// The journal's fingerprint (XXH3, 64 bits) taken with AVX2 instructions: the same value as the
// portable code gives, in about half the time. Only this file is compiled for AVX2, and it holds
// nothing with external linkage but this one function (xxHash is included for inlining only, and
// no C++ header is), so no code built for AVX2 can be picked by the linker for the rest of the
// program. The caller checks that the processor has AVX2 before calling it (cipher::runsAvx2, the
// one choice the cipher's loops follow too).

#define XXH_INLINE_ALL
#define XXH_VECTOR 2   // XXH_AVX2
#include <xxhash.h>

namespace rewrite::journal::detail {

unsigned long long fingerprintAvx2(const void* data, size_t size) noexcept
{
    return XXH3_64bits(data, size);
}

} // namespace rewrite::journal::detail
