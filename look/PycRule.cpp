// Python bytecode (.pyc, Python 3.7 on): a header of 16 bytes, then one code object in the
// marshal format, which is walked to its end: every object's type must be one marshal knows, every
// length must fit, ASCII strings must be ASCII, every back-reference must name an object already
// read, and the code object must end exactly where the file does.

#include "look/OwnKinds.h"

#include <string>

namespace look {

namespace {

class Walk {
public:
    Walk(std::string_view bytes, unsigned magic) : b_(bytes), magic_(magic) {}

    Fault object(int depth = 0);
    std::size_t at() const { return at_; }

private:
    bool has(std::size_t n) const { return at_ + n <= b_.size(); }
    std::uint32_t int32()
    {
        const std::uint32_t v = has(4) ? le32(b_, at_) : 0;
        at_ += 4;
        return v;
    }
    Fault bytes(std::size_t n, bool ascii);
    Fault items(std::uint32_t count, int depth);
    Fault code(int depth);

    std::string_view b_;
    unsigned magic_;
    std::size_t at_ = 16;
    std::size_t refs_ = 0;
};

Fault Walk::bytes(std::size_t n, bool ascii)
{
    if (!has(n)) {
        return "a string reaches past the end at " + std::to_string(at_);
    }
    if (ascii) {
        for (std::size_t i = 0; i < n; ++i) {
            if (byteAt(b_, at_ + i) >= 0x80) {
                return "an ASCII string holds a byte beyond ASCII at " + std::to_string(at_ + i);
            }
        }
    }
    at_ += n;
    return {};
}

Fault Walk::items(std::uint32_t count, int depth)
{
    if (count > b_.size()) {
        return "a container's count is out of range at " + std::to_string(at_);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (Fault fault = object(depth + 1); !fault.empty()) {
            return fault;
        }
    }
    return {};
}

// A code object: its numbers, then its bytecode, constants, names and the rest, as the version
// writes them (3.11 dropped the count of locals and added the qualified name and the exception
// table; 3.8 added the count of positional-only arguments).
Fault Walk::code(int depth)
{
    const int numbers = magic_ >= 3450 ? 5 : magic_ >= 3400 ? 6 : 5;
    for (int i = 0; i < numbers; ++i) {
        if (int32() > 0x00FFFFFF && i + 1 < numbers) {
            return "a code object's count is out of range at " + std::to_string(at_ - 4);
        }
    }
    const int before = 8;   // objects before the first line's number
    const int after = magic_ >= 3450 ? 2 : 1;
    for (int i = 0; i < before + after; ++i) {
        if (i == before) {
            int32();
        }
        if (Fault fault = object(depth + 1); !fault.empty()) {
            return fault;
        }
    }
    return {};
}

Fault Walk::object(int depth)
{
    if (depth > 100 || !has(1)) {
        return depth > 100 ? "objects nested too deep" : "an object reaches past the end";
    }
    const unsigned type = byteAt(b_, at_) & 0x7F;
    const std::size_t start = at_++;
    if (byteAt(b_, start) & 0x80) {
        ++refs_;
    }
    switch (type) {
    case '0': case 'N': case 'F': case 'T': case 'S': case '.':
        return {};
    case 'i': at_ += 4; return {};
    case 'g': at_ += 8; return {};
    case 'y': at_ += 16; return {};
    case 'l': {
        const auto digits = static_cast<std::int32_t>(int32());
        const std::size_t n = static_cast<std::size_t>(digits < 0 ? -static_cast<std::int64_t>(digits) : digits);
        for (std::size_t i = 0; i < n; ++i, at_ += 2) {
            if (!has(2) || le16(b_, at_) >= 0x8000) {
                return "a long's digit is out of range at " + std::to_string(at_);
            }
        }
        return {};
    }
    case 's': case 't': case 'u': return bytes(int32(), false);
    case 'a': case 'A': return bytes(int32(), true);
    case 'z': case 'Z': return bytes(has(1) ? byteAt(b_, at_++) : 0, true);
    case '(': case '[': case '<': case '>': return items(int32(), depth);
    case ')': return items(has(1) ? byteAt(b_, at_++) : 0, depth);
    case '{':
        while (has(1) && byteAt(b_, at_) != '0') {
            if (Fault fault = items(2, depth); !fault.empty()) {
                return fault;
            }
        }
        ++at_;
        return {};
    case 'r': return int32() < refs_ ? Fault() : "a reference to no object read yet at " + std::to_string(start);
    case 'c': return code(depth);
    default: return "an object of no marshal type at " + std::to_string(start);
    }
}

} // namespace

Fault pycFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    const unsigned magic = le16(h, 0);
    if (magic < 3390 || magic >= 4000 || !seen.whole()) {
        return {};   // an older layout, or too long to walk from what was read
    }
    Walk walk(h, magic);
    if (Fault fault = walk.object(); !fault.empty()) {
        return fault;
    }
    return walk.at() == h.size() ? Fault() : "the code object ends before the file, or after it";
}

} // namespace look
