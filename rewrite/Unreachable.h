#pragma once
// The end of a switch that holds every case of its enum: control never gets here, and a new
// enumerator left out of the switch is the compiler's warning, not a silent default.

#include <cstdlib>

namespace rewrite {

[[noreturn]] inline void unreachable(const char* /*why*/)
{
    std::abort();
}

} // namespace rewrite
