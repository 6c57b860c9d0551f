// A Qt translation (.qm, as lrelease writes it): its magic, then sections, each a tag, a 32-bit
// length and that many bytes, reaching exactly to the end. The hashes section, which Qt searches
// by halves, holds pairs of a hash and an offset in ascending order of hash, each offset inside
// the messages section.

#include "look/OwnKinds.h"

namespace look {

namespace {

bool tagKnown(unsigned tag)
{
    switch (tag) {
    case 0x2F: case 0x42: case 0x69: case 0x88: case 0x96: case 0xA7:
        return true;
    default:
        return false;
    }
}

} // namespace

Fault qmFault(const Sighting& seen)
{
    std::uint64_t at = 16;
    std::optional<std::string_view> hashes;
    std::uint64_t messages = 0;
    while (at < seen.length) {
        const std::optional<std::string_view> header = seen.at(at, 5);
        if (!header) {
            return {};   // past what was read
        }
        if (!tagKnown(byteAt(*header, 0))) {
            return "a section of no known tag at " + std::to_string(at);
        }
        const std::uint64_t length = be32(*header, 1);
        if (at + 5 + length > seen.length) {
            return "a section reaches past the end at " + std::to_string(at);
        }
        if (byteAt(*header, 0) == 0x42) {
            hashes = seen.at(at + 5, static_cast<std::size_t>(length));
        } else if (byteAt(*header, 0) == 0x69) {
            messages = length;
        }
        at += 5 + length;
    }
    if (hashes) {
        if (hashes->size() % 8 != 0) {
            return "the hashes section is not of whole pairs";
        }
        for (std::size_t i = 0; i < hashes->size(); i += 8) {
            if ((i > 0 && be32(*hashes, i) < be32(*hashes, i - 8)) || be32(*hashes, i + 4) >= messages) {
                return "the hashes are out of order, or point past the messages";
            }
        }
    }
    return {};
}

} // namespace look
