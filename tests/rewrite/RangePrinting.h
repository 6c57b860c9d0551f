#pragma once
// How GoogleTest shows byte ranges in its messages: [begin,end).

#include "rewrite/Layout.h"

#include <ostream>

namespace rewrite {

inline void PrintTo(const ByteRange& range, std::ostream* out)
{
    *out << '[' << range.begin << ',' << range.end << ')';
}

} // namespace rewrite
