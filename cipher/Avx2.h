#pragma once
// The one choice between the plain and the AVX2 builds of the program's hot loops (the cipher's and
// the crash journal's fingerprints): AVX2 where the program was built with it for an x86 processor
// and the processor it runs on has it. Decided once.

namespace cipher {

bool runsAvx2() noexcept;

} // namespace cipher
