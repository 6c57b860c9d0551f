// An ARC archive (MS-DOS days): members, each a header (0x1A, the method, a name of up to twelve
// characters ending in NUL, the stored size, date, time, CRC and, from method 2 on, the original
// size) and its data, one after the other to an end mark (0x1A, 0). Its signature is two bytes,
// which near-misses of other kinds make (a terminfo entry's first two bytes, one bit off).

#include "look/Sighting.h"

namespace look {

Fault arcFault(const Sighting& seen)
{
    std::uint64_t at = 0;
    while (at < seen.length) {
        const auto mark = seen.at(at, 2);
        if (!mark) {
            return {};   // past what was read
        }
        if (byteAt(*mark, 0) != 0x1A) {
            return "no member where one should start, at " + std::to_string(at);
        }
        const unsigned method = byteAt(*mark, 1);
        if (method == 0) {
            return {};   // the end mark: what follows is no concern of the archive's
        }
        const std::size_t headerSize = method == 1 ? 25 : 29;
        const auto header = seen.at(at, headerSize);
        if (method > 20 || !header) {
            return method > 20 ? "a member of no known method" : Fault();
        }
        const std::string_view name = header->substr(2, 13);
        const std::size_t end = name.find('\0');
        if (end == 0 || end == std::string_view::npos) {
            return "a member's name is not one";
        }
        for (std::size_t i = 0; i < end; ++i) {
            if (static_cast<unsigned char>(name[i]) <= 0x20 || static_cast<unsigned char>(name[i]) >= 0x7F) {
                return "a member's name is not one";
            }
        }
        at += headerSize + le32(*header, 15);
    }
    return at == seen.length ? Fault() : "the last member runs past the end";
}

} // namespace look
