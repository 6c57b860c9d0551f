#pragma once
// The key-stream arithmetic shared by KeyStreamCipher and FileKeyStream (the key stream of a whole
// file, which TransformFile draws on).

#include <cstddef>
#include <cstdint>

namespace cipher::detail {

// A key code after its u-th use: the u-th use of a key byte that started at x combines with x
// itself when u = 0 and with (x + 13u) mod 255 afterwards. (Only u = 0 can see 255.)
constexpr unsigned char advancedCode(unsigned char x, std::uint64_t uses) noexcept
{
    if (uses == 0) {
        return x;
    }
    return static_cast<unsigned char>((x + 13u * static_cast<unsigned>(uses % 255u)) % 255u);
}

// The two builds of the cipher's loops: Plain runs on any processor; Avx2 is the same code
// compiled for AVX2 (x86 only). A call asked for Avx2 where it cannot run takes Plain.
enum class Loops { Plain, Avx2 };
bool canRun(Loops loops) noexcept;
// The faster build this processor runs, decided once.
Loops fastestLoops() noexcept;

// The cipher over raw memory: data[0, n) is combined with the stream drawn from key[0, m), and
// the key is left advanced. Requires m > 0 whenever n > 0.
void applyKeyStream(unsigned char* data, std::size_t n, unsigned char* key, std::size_t m,
                    Loops loops = fastestLoops());

// data[0, n) cut into chunks of `chunk` bytes (the last one may be shorter), each combined as by
// applyKeyStream with one key variable: the key position starts again at every chunk while the
// codes keep advancing. Requires m > 0 and chunk > 0 whenever n > 0.
void applyChunks(unsigned char* data, std::size_t n, unsigned char* key, std::size_t m, std::size_t chunk,
                 Loops loops = fastestLoops());

} // namespace cipher::detail
