#include "cipher/KeyStreamCipher.h"
#include "cipher/KeyStream.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

// The definition is a loop over the data: combine byte i with the code of key byte k, replace
// that key byte by (code + 13) mod 255, move k on, wrapping from the last key byte to the first.
// Done literally that is a division per byte. The loop here gives the same bytes faster.
//
// Looked at row by row (a row being m consecutive data bytes, m the key length), row r combines
// with the key codes advanced r times: stream[r*m + q] = advancedCode(key[q], r). A block of t
// rows therefore differs from the block before it by 13t (mod 255) in every byte, so one block of
// stream is built once and then, for every following block, combined with the data and moved on
// by a single modular addition: two simple loops over a few hundred bytes that the compiler turns
// into vector code on any target.

namespace cipher {
namespace detail {

namespace {

constexpr std::size_t kBlockTarget = 256;   // bytes of stream kept per block (rounded to rows)
constexpr std::size_t kStackStream = 4096;  // covers every password the file transform accepts

// dst[i] ^= src[i]
inline void xorInto(unsigned char* __restrict dst, const unsigned char* __restrict src,
                    std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i) {
        dst[i] ^= src[i];
    }
}

// s[i] = (s[i] + step) mod 255, for s[i] in 0..255 and step in 0..254.
inline void advanceBlock(unsigned char* __restrict s, std::size_t n, unsigned char step) noexcept
{
    const unsigned char limit = static_cast<unsigned char>(255 - step);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char v = s[i];
        s[i] = v >= limit ? static_cast<unsigned char>(v - limit) : static_cast<unsigned char>(v + step);
    }
}

void applyRows(unsigned char* data, std::size_t n, unsigned char* key, std::size_t m,
               unsigned char* stream, std::size_t rowsPerBlock) noexcept
{
    const std::size_t block = rowsPerBlock * m;

    // First block of stream: row 0 is the key as it stands, each further row the one above
    // advanced once.
    std::copy(key, key + m, stream);
    for (std::size_t i = m; i < block; ++i) {
        const unsigned char v = stream[i - m];
        stream[i] = v >= 242 ? static_cast<unsigned char>(v - 242) : static_cast<unsigned char>(v + 13);
    }

    const auto step = static_cast<unsigned char>((13 * rowsPerBlock) % 255);
    std::size_t done = 0;
    while (n - done >= block) {
        xorInto(data + done, stream, block);
        advanceBlock(stream, block, step);
        done += block;
    }
    xorInto(data + done, stream, n - done);

    // Key byte q (0-based) was used once for every data byte at q, q + m, q + 2m, ...
    for (std::size_t q = 0; q < m; ++q) {
        key[q] = advancedCode(key[q], (n - 1 - q) / m + 1);
    }
}

} // namespace

void applyKeyStream(unsigned char* data, std::size_t n, unsigned char* key, std::size_t m)
{
    if (n == 0) {
        return;
    }
    if (n <= m) {
        // One partial row: every key byte used is used once, the others stay as they are.
        for (std::size_t i = 0; i < n; ++i) {
            data[i] ^= key[i];
            key[i] = advancedCode(key[i], 1);
        }
        return;
    }
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, kBlockTarget / m);
    const std::size_t block = rowsPerBlock * m;
    if (block <= kStackStream) {
        std::array<unsigned char, kStackStream> stream;
        applyRows(data, n, key, m, stream.data(), rowsPerBlock);
    } else {
        std::vector<unsigned char> stream(block);
        applyRows(data, n, key, m, stream.data(), rowsPerBlock);
    }
}

} // namespace detail

void KeyStreamCipher(std::string& data, std::string& key)
{
    if (data.empty()) {
        return;
    }
    if (key.empty()) {
        throw std::invalid_argument("KeyStreamCipher: the key is empty but the data is not");
    }
    detail::applyKeyStream(reinterpret_cast<unsigned char*>(data.data()), data.size(),
                           reinterpret_cast<unsigned char*>(key.data()), key.size());
}

} // namespace cipher
