#pragma once
// Deflated data (what gzip and zip hold) inflated with zlib, as far as the bytes at hand go: where
// the stream ends, whether it broke on the way, and the CRC-32 and length of what came out. The
// rules use it to judge compressed data by decompressing it, the way gzip -t and unzip -t do.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace look {

struct Inflated {
    enum class End {
        Complete,   // the stream's last block ended: `consumed` bytes were the stream
        Cut,        // the bytes at hand ended first, with no fault on the way
        Broken,     // the bytes are not deflated data: `error` says where zlib stopped
    };
    End end = End::Cut;
    std::size_t consumed = 0;
    std::uint32_t crc = 0;     // of all that came out
    std::uint64_t size = 0;    // how many bytes came out
    std::string kept;          // the first of them, up to what was asked for
    std::string error;
};

// Inflates raw deflated data (no zlib or gzip wrapping) from the start of `deflated`, keeping the
// first `keep` bytes of what comes out.
Inflated inflateRaw(std::string_view deflated, std::size_t keep);

} // namespace look
