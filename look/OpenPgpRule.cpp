// OpenPGP keys and key rings in their binary form (gpg --export, the keyrings under
// /usr/share/keyrings; an armored key is text): packets, each a header of its tag and length and
// that many bytes, one after the other to the exact end; the tags those of keys, subkeys, user ids,
// signatures and trust.
// Inside the packets that were read: a public key's numbers (each a count of bits whose top bit
// is where that count says) fill it exactly, a signature's subpackets fill their two areas and its
// numbers the rest, and a user id is text. An armored key is judged as text, and by the checksum
// its armor carries (a CRC-24 of the bytes its lines of base64 hold) where the head holds it all.

#include "look/OwnKinds.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>

namespace look {

namespace {

bool tagOfKeyRing(unsigned tag)
{
    switch (tag) {
    case 2: case 5: case 6: case 7: case 12: case 13: case 14: case 17:
        return true;
    default:
        return false;
    }
}

// A number (MPI) at `at`, moved past it: two bytes of its count of bits, and the bytes that hold
// them, the first of which has its top bit exactly where the count says.
bool number(std::string_view p, std::size_t& at)
{
    if (at + 2 > p.size()) {
        return false;
    }
    const unsigned bits = be16(p, at);
    const std::size_t bytes = (bits + 7) / 8;
    if (bits == 0 || at + 2 + bytes > p.size() ||
        static_cast<unsigned>(std::bit_width(byteAt(p, at + 2))) != (bits - 1) % 8 + 1) {
        return false;
    }
    at += 2 + bytes;
    return true;
}

// An elliptic curve's identifier: its length (1 to 10) and its bytes.
bool curve(std::string_view p, std::size_t& at)
{
    const std::size_t length = at < p.size() ? byteAt(p, at) : 0;
    at += 1 + length;
    return length >= 1 && length <= 10 && at <= p.size();
}

// The public numbers of a key of `algorithm` from `at`; true where the algorithm is not one to judge.
bool publicNumbersFit(std::string_view p, std::size_t at, unsigned algorithm)
{
    int numbers = 0;
    switch (algorithm) {
    case 1: case 2: case 3: numbers = 2; break;   // RSA
    case 16: numbers = 3; break;                  // Elgamal
    case 17: numbers = 4; break;                  // DSA
    case 19: case 22: if (!curve(p, at)) return false; numbers = 1; break;   // ECDSA, EdDSA
    case 18: {                                    // ECDH: the curve, the point, the KDF's parameters
        if (!curve(p, at) || !number(p, at) || at >= p.size()) {
            return false;
        }
        return byteAt(p, at) == 3 && at + 4 == p.size() && byteAt(p, at + 1) == 1;
    }
    default: return true;
    }
    for (int i = 0; i < numbers; ++i) {
        if (!number(p, at)) {
            return false;
        }
    }
    return at == p.size();
}

// Subpackets filling [at, end) exactly: each its length (one, two or five bytes) and its type.
bool subpacketsFill(std::string_view p, std::size_t at, std::size_t end)
{
    while (at < end) {
        const unsigned first = byteAt(p, at);
        std::size_t length = first;
        std::size_t header = 1;
        if (first >= 192 && first < 255) {
            length = at + 1 < end ? ((first - 192) << 8) + byteAt(p, at + 1) + 192 : 0;
            header = 2;
        } else if (first == 255) {
            length = at + 5 <= end ? be32(p, at + 1) : 0;
            header = 5;
        }
        const unsigned type = at + header < end ? byteAt(p, at + header) & 0x7F : 0;
        if (length == 0 || type == 0 || (type > 40 && (type < 100 || type > 110))) {
            return false;
        }
        at += header + length;
    }
    return at == end;
}

bool signatureFits(std::string_view p)
{
    if (p.empty() || byteAt(p, 0) != 4) {
        return true;   // versions 3, 5, 6 are not judged
    }
    if (p.size() < 10 || std::string_view("\x00\x01\x02\x10\x11\x12\x13\x18\x19\x1F\x20\x28\x30\x40\x50", 15).find(p[1]) ==
                             std::string_view::npos) {
        return false;
    }
    const std::size_t hashedEnd = 6 + be16(p, 4);
    if (hashedEnd + 2 > p.size() || !subpacketsFill(p, 6, hashedEnd)) {
        return false;
    }
    const std::size_t unhashedEnd = hashedEnd + 2 + be16(p, hashedEnd);
    if (unhashedEnd + 2 > p.size() || !subpacketsFill(p, hashedEnd + 2, unhashedEnd)) {
        return false;
    }
    std::size_t at = unhashedEnd + 2;   // after the hash's first two bytes
    const unsigned algorithm = byteAt(p, 2);
    const int numbers = algorithm <= 3 ? 1 : (algorithm == 17 || algorithm == 19 || algorithm == 22) ? 2 : 0;
    for (int i = 0; i < numbers; ++i) {
        if (!number(p, at)) {
            return false;
        }
    }
    return numbers == 0 || at == p.size();
}

// The body of a packet of `tag`, read whole.
Fault bodyFault(unsigned tag, std::string_view p, std::uint64_t at)
{
    const bool publicKey = tag == 6 || tag == 14;
    if (publicKey && !p.empty() && byteAt(p, 0) == 4 && (p.size() < 6 || !publicNumbersFit(p, 6, byteAt(p, 5)))) {
        return "a public key's numbers do not fill its packet, at " + std::to_string(at);
    }
    if (tag == 2 && !signatureFits(p)) {
        return "a signature's parts do not fill its packet, at " + std::to_string(at);
    }
    if (tag == 13 && std::any_of(p.begin(), p.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return "a user id holds a control character, at " + std::to_string(at);
    }
    return {};
}

// The CRC-24 of OpenPGP's armor.
std::uint32_t crc24(std::string_view bytes)
{
    std::uint32_t crc = 0xB704CE;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if ((crc & 0x1000000) != 0) {
                crc ^= 0x1864CFB;
            }
        }
    }
    return crc & 0xFFFFFF;
}

// The value of a base64 digit, or -1 for a byte that is none.
int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// The bytes that base64 text stands for (blanks and line ends skipped, up to its padding); nothing
// where it holds a byte of no digit.
std::optional<std::string> fromBase64(std::string_view text)
{
    std::string bytes;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
            continue;
        }
        if (c == '=') {
            break;
        }
        const int digit = base64Digit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        bits = bits << 6 | static_cast<std::uint32_t>(digit);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return bytes;
}

} // namespace

// An armored block in the head: its first line, header lines up to an empty one, lines of base64,
// a line of "=" and four digits (the checksum, which newer armor may leave out) and the closing
// line. Judged where the head holds it to its closing line; a signed message, whose first part is
// the text signed, is not. A typo may have changed a letter of any of those lines but the empty
// one: the closing line is any that starts with five dashes or holds "END PGP", the checksum's
// one of five bytes that starts with "=".
Fault armorFault(const Sighting& seen)
{
    const std::string_view text = seen.head.bytes;
    if (text.starts_with("-----BEGIN PGP SIGNED MESSAGE") || seen.origin != 0) {
        return {};
    }
    enum class Part { Header, Body, Ended } part = Part::Header;
    std::string body;
    std::optional<std::string_view> checksum;
    std::size_t at = text.find('\n');
    while (at != std::string_view::npos && part != Part::Ended) {
        const std::size_t next = text.find('\n', at + 1);
        if (next == std::string_view::npos) {
            break;   // the last line, cut where the head ends or the file has no line end
        }
        std::string_view line = text.substr(at + 1, next - at - 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (part == Part::Header) {
            part = line.empty() ? Part::Body : Part::Header;
        } else if (line.starts_with("-----") || line.find("END PGP") != std::string_view::npos) {
            part = Part::Ended;
        } else if (line.starts_with('=') && line.size() == 5) {
            checksum = line.substr(1);
        } else {
            body += line;
        }
        at = next;
    }
    if (part != Part::Ended) {
        return {};
    }
    const std::optional<std::string> bytes = fromBase64(body);
    if (!bytes) {
        return "the armor holds a byte that is not base64";
    }
    if (checksum) {
        const std::optional<std::string> sum = fromBase64(*checksum);
        if (!sum || sum->size() != 3) {
            return "the armor's checksum is not one";
        }
        if (crc24(*bytes) != (byteAt(*sum, 0) << 16 | byteAt(*sum, 1) << 8 | byteAt(*sum, 2))) {
            return "the armor's checksum does not match what it holds";
        }
    }
    return {};
}

Fault openPgpFault(const Sighting& seen)
{
    // A key armored as text (gpg --armor, a .asc file), which the MIME database names alike, is
    // judged as the text it is, and by its armor.
    if (seen.head.bytes.starts_with("-----BEGIN PGP")) {
        return textFault(seen);
    }
    std::uint64_t at = 0;
    while (at < seen.length) {
        const std::optional<std::string_view> header =
            seen.at(at, static_cast<std::size_t>(std::min<std::uint64_t>(6, seen.length - at)));
        if (!header) {
            return {};   // past what was read
        }
        const unsigned first = byteAt(*header, 0);
        if ((first & 0x80) == 0) {
            return "no packet where one should start, at " + std::to_string(at);
        }
        const bool newFormat = (first & 0x40) != 0;
        const unsigned tag = newFormat ? first & 0x3F : (first >> 2) & 0x0F;
        if (!tagOfKeyRing(tag)) {
            return "a packet of a tag that key rings do not hold, at " + std::to_string(at);
        }
        std::uint64_t headerSize = 0;
        std::uint64_t length = 0;
        const std::size_t have = header->size();
        if (!newFormat) {
            const unsigned lengthType = first & 3;
            if (lengthType == 3) {
                return "a packet of no stated length in a key ring";
            }
            headerSize = 1 + (1u << lengthType);
            for (std::size_t i = 1; i < headerSize && i < have; ++i) {
                length = length << 8 | byteAt(*header, i);
            }
        } else {
            const unsigned l = have > 1 ? byteAt(*header, 1) : 0;
            if (l >= 224 && l != 255) {
                return "a key ring's packet in parts";
            }
            headerSize = l < 192 ? 2 : l < 224 ? 3 : 6;
            length = l < 192 ? l : l < 224 ? ((l - 192) << 8) + (have > 2 ? byteAt(*header, 2) : 0) + 192
                                             : (have >= 6 ? be32(*header, 2) : 0);
        }
        if (const auto body = seen.at(at + headerSize, static_cast<std::size_t>(std::min<std::uint64_t>(length, seen.length)))) {
            if (Fault fault = bodyFault(tag, *body, at); !fault.empty()) {
                return fault;
            }
        }
        at += headerSize + length;
    }
    return at == seen.length ? Fault() : "the last packet reaches past the end";
}

} // namespace look
