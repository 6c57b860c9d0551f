// A gzip file: members, each a header (magic, method, flags, time, optional extra field, name,
// comment and header CRC), deflated data, and the CRC-32 and length (mod 2^32) of what it
// inflates to. The head is inflated as gzip -t would: a wrong byte anywhere in deflated data soon
// leaves codes that mean nothing, distances before the start, or blocks of no type; where a whole
// member was read, its CRC-32 must match what came out. A tar archive inflated from the head has
// its headers' checksums judged too (a .tar.gz).

#include "look/Inflate.h"
#include "look/Sighting.h"

#include <algorithm>

namespace look {

namespace {

// How much of what the head inflates to is kept for the tar archive it may hold.
constexpr std::size_t kKept = 1024 * 1024;

// A string ending in NUL from `at`, moved past it: a name or comment, which holds no control
// characters. Nothing when the head ends first.
std::optional<Fault> skipString(std::string_view h, std::size_t& at)
{
    for (; at < h.size(); ++at) {
        const unsigned c = byteAt(h, at);
        if (c == 0) {
            ++at;
            return Fault();
        }
        if (c < 0x20 && c != '\t') {
            return "a member's name or comment holds a control character";
        }
    }
    return std::nullopt;
}

// The header of the member at `at`, moved past it; nothing when the head ends first.
std::optional<Fault> headerFault(std::string_view h, std::size_t& at)
{
    const std::size_t start = at;
    if (at + 10 > h.size()) {
        return std::nullopt;
    }
    if (h.substr(at, 3) != std::string_view("\x1F\x8B\x08", 3)) {
        return "no member header at " + std::to_string(at);
    }
    const unsigned flags = byteAt(h, at + 3);
    if ((flags & 0xE0) != 0) {
        return "a member header's reserved flags are set";
    }
    at += 10;
    if (flags & 0x04) {   // an extra field
        if (at + 2 > h.size()) {
            return std::nullopt;
        }
        at += 2 + le16(h, at);
    }
    for (const unsigned flag : {0x08u, 0x10u}) {   // the name, the comment
        if (flags & flag) {
            const std::optional<Fault> fault = skipString(h, at);
            if (!fault || !fault->empty()) {
                return fault;
            }
        }
    }
    if (flags & 0x02) {   // the header's CRC: the low half of a CRC-32 of what comes before it
        if (at + 2 > h.size()) {
            return std::nullopt;
        }
        if ((crc32(h.substr(start, at - start)) & 0xFFFF) != le16(h, at)) {
            return "the CRC of a member header does not match";
        }
        at += 2;
    }
    return at <= h.size() ? std::optional(Fault()) : std::nullopt;
}

} // namespace

Fault gzipFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    std::string kept;
    std::size_t at = 0;
    while (at < h.size()) {
        if (at > 0 && (h.size() - at < 10 || h.substr(at, 2) != "\x1F\x8B")) {
            return {};   // after the last member: no concern of gzip's
        }
        const std::optional<Fault> header = headerFault(h, at);
        if (!header) {
            break;
        }
        if (!header->empty()) {
            return *header;
        }
        Inflated inflated = inflateRaw(h.substr(at), kKept - std::min(kKept, kept.size()));
        kept += inflated.kept;
        if (inflated.end == Inflated::End::Broken) {
            return "the compressed data does not inflate (" + inflated.error + ") from " + std::to_string(at);
        }
        if (inflated.end == Inflated::End::Cut) {
            if (seen.whole()) {
                return "the file ends inside compressed data";
            }
            break;
        }
        at += inflated.consumed;
        if (at + 8 > h.size()) {
            return seen.whole() ? "the file ends before a member's CRC and length" : Fault();
        }
        if (le32(h, at) != inflated.crc || le32(h, at + 4) != static_cast<std::uint32_t>(inflated.size)) {
            return "the CRC or length of a member does not match what it inflates to";
        }
        at += 8;
    }
    if (kept.size() > 262 && kept.substr(257, 5) == "ustar") {
        bool ended = false;
        if (Fault fault = tarHeadersFault(kept, ended); !fault.empty()) {
            return "the tar archive inside: " + fault;
        }
    }
    return {};
}

} // namespace look
