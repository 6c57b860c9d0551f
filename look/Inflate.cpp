/*
 * Inflates raw deflate data with zlib in 32 KiB rounds, feeding every round's output into a
 * running CRC-32 and byte count while copying only the first `keep` bytes. Zlib's final status
 * then sorts the result into Complete, Cut or Broken.
 */
#include "look/Inflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace look {

Inflated inflateRaw(std::string_view deflated, std::size_t keep)
{
    Inflated result;
    z_stream stream{};
    // Negative window bits mean raw deflate, with no zlib or gzip header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        result.end = Inflated::End::Broken;
        result.error = "zlib could not start";
        return result;
    }
    // zlib counts in uInt: the bytes read are far fewer than that, but say so.
    const std::size_t given = std::min<std::size_t>(deflated.size(), std::numeric_limits<uInt>::max());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(given);
    std::array<unsigned char, 32 * 1024> out{};
    uLong crc = crc32(0L, Z_NULL, 0);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = out.size() - stream.avail_out;
        crc = crc32(crc, out.data(), static_cast<uInt>(produced));
        result.size += produced;
        // This is what `keep` still allows: keep 100 with 80 kept and 32768 produced appends 20.
        const std::size_t room = keep - std::min(keep, result.kept.size());
        result.kept.append(reinterpret_cast<const char*>(out.data()), std::min(room, produced));
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            break;   // all of the input taken, and the stream goes on
        }
    }
    result.consumed = given - stream.avail_in;
    result.crc = static_cast<std::uint32_t>(crc);
    if (status == Z_STREAM_END) {
        result.end = Inflated::End::Complete;
    } else if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0)) {
        result.end = Inflated::End::Cut;
    } else {
        result.end = Inflated::End::Broken;
        result.error = stream.msg != nullptr ? stream.msg : "zlib error " + std::to_string(status);
    }
    // Frees zlib's state on every path past a successful init.
    inflateEnd(&stream);
    return result;
}

} // namespace look
