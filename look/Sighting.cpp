#include "look/Sighting.h"

#include <array>

namespace look {

std::optional<std::string_view> Sighting::at(std::uint64_t offset, std::size_t count) const
{
    const auto within = [&](const Stretch& s) -> std::optional<std::string_view> {
        if (offset >= s.offset && offset + count <= s.end()) {
            return s.bytes.substr(static_cast<std::size_t>(offset - s.offset), count);
        }
        return std::nullopt;
    };
    if (auto found = within(head)) {
        return found;
    }
    if (auto found = within(tail)) {
        return found;
    }
    for (const Stretch& s : samples) {
        if (auto found = within(s)) {
            return found;
        }
    }
    return std::nullopt;
}

std::uint32_t crc32(std::string_view bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes) {
        c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

} // namespace look
