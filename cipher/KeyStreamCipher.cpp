#include "cipher/KeyStreamCipher.h"
#include "cipher/Avx2.h"
#include "cipher/KeyStream.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

// The definition is a loop over the data: combine byte i with the code of key byte k, replace
// that key byte by (code + 13) mod 255, move k on, wrapping from the last key byte to the first.
// Done literally that is a division per byte and a chain of steps that each wait for the one
// before. The loops here give the same bytes faster.
//
// Looked at row by row (a row being m consecutive data bytes, m the key length), row r combines
// with the key codes advanced r times: stream[r*m + q] = advancedCode(key[q], r). The file's key
// stream cuts the data into chunks and starts the key position again at every chunk; a chunk of
// whole rows starts it again where it would start anyway, so the plain cipher is cut into chunks
// of whole rows (about 4 KiB; shorter data is one chunk) and both take the same path:
// - The stream of the first chunk is built from the key without a chain: row 0 is the key as it
//   stands, and rows [k, 2k) are rows [0, k) moved on by 13k (mod 255), so a handful of passes
//   of one modular addition double it up to the chunk's length.
// - Key position q is used the same number of times u(q) in every chunk, so each chunk's stream is
//   the one before moved on by 13 u(q) (mod 255) at every position of q. One pass per chunk
//   combines the stream with the data and moves it on to the next chunk.
// - The key left behind is the key moved on by its uses, counted, not stepped through.
// These are simple byte loops over a few KiB that the compiler turns into vector code. They are
// compiled twice: for any x86-64 (SSE2), and for AVX2, which is used where the processor has it.

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define BRINDLEMOX_CIPHER_AVX2 1
#endif

namespace cipher {

bool runsAvx2() noexcept
{
#ifdef BRINDLEMOX_CIPHER_AVX2
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

namespace detail {

namespace {

using Byte = unsigned char;

constexpr std::size_t kChunkTarget = 4096;   // bytes per chunk of the plain cipher (rounded up to rows)
// Room for such chunks with keys up to the target, and for every chunk of a file.
constexpr std::size_t kStackStream = 2 * kChunkTarget;

// How far a key code moves in `uses` uses (uses > 0): 13 * uses (mod 255), 0 to 254.
constexpr Byte stepOf(std::uint64_t uses) noexcept
{
    return static_cast<Byte>(13u * static_cast<unsigned>(uses % 255u) % 255u);
}

// (v + s) mod 255 for v in 0..255 and s in 0..254, in byte arithmetic so that it vectorises:
// where v + s reaches 255 (exactly when v >= 255 - s) the answer is v + s - 255, which is
// v + s + 1 once the byte has wrapped past 256.
[[gnu::always_inline]] inline Byte addMod255(Byte v, Byte s) noexcept
{
    const bool reaches255 = v >= static_cast<Byte>(255 - s);
    return static_cast<Byte>(v + s + (reaches255 ? 1 : 0));
}

// The loops below are inlined into both builds, chunksPlain and chunksAvx2, and vectorised there for
// each one's target.

// dst[i] = (src[i] + s) mod 255
[[gnu::always_inline]] inline void addInto(Byte* __restrict dst, const Byte* __restrict src, std::size_t n,
                                           Byte s) noexcept
{
    for (std::size_t i = 0; i < n; ++i) {
        dst[i] = addMod255(src[i], s);
    }
}

// data[i] ^= stream[i]
[[gnu::always_inline]] inline void xorInto(Byte* __restrict data, const Byte* __restrict stream,
                                           std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i) {
        data[i] ^= stream[i];
    }
}

// data[i] ^= stream[i], then stream[i] = (stream[i] + steps[i]) mod 255
[[gnu::always_inline]] inline void xorAndAdvance(Byte* __restrict data, Byte* __restrict stream,
                                                 const Byte* __restrict steps, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i) {
        const Byte v = stream[i];
        data[i] ^= v;
        stream[i] = addMod255(v, steps[i]);
    }
}

// key[q] for q in [from, to) advanced `uses` times.
[[gnu::always_inline]] inline void advanceKey(Byte* key, std::size_t from, std::size_t to,
                                              std::uint64_t uses) noexcept
{
    if (uses == 0) {
        return;   // an unused code stays as it is, 255 included
    }
    const Byte s = stepOf(uses);
    for (std::size_t q = from; q < to; ++q) {
        key[q] = addMod255(key[q], s);
    }
}

// applyChunks with room for min(chunk, n) bytes at `stream` and at `steps`.
[[gnu::always_inline]] inline void chunksBody(Byte* data, std::size_t n, Byte* key, std::size_t m,
                                              std::size_t chunk, Byte* stream, Byte* steps) noexcept
{
    const std::size_t length = std::min(chunk, n);
    const std::size_t width = std::min(m, length);   // row 0, or the part of it in use

    // The first chunk's stream, by doubling the rows.
    std::copy(key, key + width, stream);
    for (std::size_t built = width; built < length;) {
        const std::size_t more = std::min(built, length - built);
        addInto(stream + built, stream, more, stepOf(built / m));
        built += more;
    }

    // Uses of key position q in a chunk: one per whole row, one more for q < extra.
    const std::size_t rows = chunk / m;
    const std::size_t extra = chunk % m;
    std::size_t at = 0;
    if (n > chunk) {
        std::fill(steps, steps + extra, stepOf(rows + 1));
        std::fill(steps + extra, steps + width, stepOf(rows));
        for (std::size_t built = width; built < length;) {
            const std::size_t more = std::min(built, length - built);
            std::copy(steps, steps + more, steps + built);
            built += more;
        }
        for (; n - at > chunk; at += chunk) {
            xorAndAdvance(data + at, stream, steps, chunk);
        }
    }
    const std::size_t last = n - at;   // the last chunk, whole or not
    xorInto(data + at, stream, last);

    // Position q was used wholeChunks * (rows + [q < extra]) + lastRows + [q < lastExtra] times:
    // at most three different counts, over three ranges of q.
    const std::uint64_t wholeChunks = at / chunk;
    const std::size_t lastRows = last / m;
    const std::size_t lastExtra = last % m;
    const std::uint64_t base = wholeChunks * rows + lastRows;
    const std::size_t lo = std::min(extra, lastExtra);
    const std::size_t hi = std::max(extra, lastExtra);
    advanceKey(key, 0, lo, base + wholeChunks + 1);
    advanceKey(key, lo, hi, base + (extra > lastExtra ? wholeChunks : 1));
    advanceKey(key, hi, m, base);
}

void chunksPlain(Byte* data, std::size_t n, Byte* key, std::size_t m, std::size_t chunk, Byte* stream,
                 Byte* steps) noexcept
{
    chunksBody(data, n, key, m, chunk, stream, steps);
}

#ifdef BRINDLEMOX_CIPHER_AVX2
// The same code for AVX2: twice the vector width. Its buffers come from the caller, so that it
// keeps no vectors of its own on the stack (mingw-w64 cannot align those to 32 bytes).
__attribute__((target("avx2"))) void chunksAvx2(Byte* data, std::size_t n, Byte* key, std::size_t m,
                                                std::size_t chunk, Byte* stream, Byte* steps) noexcept
{
    chunksBody(data, n, key, m, chunk, stream, steps);
}
#endif

} // namespace

bool canRun(Loops loops) noexcept
{
    return loops == Loops::Plain || runsAvx2();
}

Loops fastestLoops() noexcept
{
    static const Loops fastest = canRun(Loops::Avx2) ? Loops::Avx2 : Loops::Plain;
    return fastest;
}

void applyChunks(unsigned char* data, std::size_t n, unsigned char* key, std::size_t m, std::size_t chunk,
                 Loops loops)
{
    if (n == 0) {
        return;
    }
    const std::size_t length = std::min(chunk, n);
    std::array<Byte, 2 * kStackStream> onStack;
    std::vector<Byte> onHeap;
    Byte* buffers = onStack.data();
    if (length > kStackStream) {
        onHeap.resize(2 * length);
        buffers = onHeap.data();
    }
#ifdef BRINDLEMOX_CIPHER_AVX2
    if (loops == Loops::Avx2 && canRun(Loops::Avx2)) {
        chunksAvx2(data, n, key, m, chunk, buffers, buffers + length);
        return;
    }
#else
    (void)loops;
#endif
    chunksPlain(data, n, key, m, chunk, buffers, buffers + length);
}

void applyKeyStream(unsigned char* data, std::size_t n, unsigned char* key, std::size_t m, Loops loops)
{
    if (n == 0) {
        return;   // the key may be empty then
    }
    // Data up to the target is one chunk: its stream is built and used once, never moved on.
    const std::size_t rows = std::max<std::size_t>(1, (std::min(n, kChunkTarget) + m - 1) / m);
    applyChunks(data, n, key, m, rows * m, loops);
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
