#pragma once
// The information header of a device-independent bitmap, with the colour masks and the palette
// after it: what a BMP file holds after its file header, and an icon for each picture that is not a
// PNG. Shared by their rules (BmpRule.cpp, IconRule.cpp).

#include "look/Sighting.h"

#include <cstdint>
#include <string_view>

namespace look {

struct BitmapInfo {
    std::uint32_t headerSize = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;       // rows, whichever way they run (an icon's count its mask's too)
    unsigned depth = 0;             // bits a pixel
    unsigned compression = 0;       // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 4 JPEG, 5 PNG, 6 with alpha
    std::uint64_t imageSize = 0;    // as the header says (0: not said)
    std::uint64_t paletteAt = 0;    // where the palette starts, from the header's start
    std::uint64_t tableBytes = 0;   // the header, the colour masks and the palette
    std::uint64_t rowBytes = 0;     // of a row of pixels uncompressed, padded to four bytes
    std::uint64_t profileEnd = 0;   // where a colour profile it holds ends, from the header's start; 0: none
    bool compressed() const { return compression != 0 && compression != 3 && compression != 6; }
};

// Why `bytes` (from the header's first byte, as many as were read: the palette may be cut off) are
// no information header; fills `info`.
Fault bitmapInfoFault(std::string_view bytes, BitmapInfo& info);

// Why `pixels`, the whole of a run-length coded picture (RLE8 or RLE4), do not decode to a
// picture of `info`'s size, ending with the end-of-bitmap mark.
Fault runLengthFault(std::string_view pixels, const BitmapInfo& info);

} // namespace look
