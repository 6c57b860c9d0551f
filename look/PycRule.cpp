// Python bytecode (.pyc, Python 3.7 on): a header of 16 bytes, then one code object in the
// marshal format, which is walked to its end (or, in a file longer than its head, to the head's): every object's type must be one marshal knows, every
// length must fit, ASCII strings must be ASCII, every back-reference must name an object already
// read, and the code object must end exactly where the file does.

#include "look/OwnKinds.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace look {

namespace {

class Walk {
public:
    Walk(std::string_view bytes, unsigned magic, std::uint64_t length) : b_(bytes), magic_(magic), length_(length) {}

    Fault object(int depth = 0);
    std::size_t at() const { return at_; }
    // Whether the walk needed bytes past those it was given.
    bool ranOut() const { return ranOut_; }

private:
    bool has(std::size_t n)
    {
        ranOut_ = ranOut_ || at_ + n > b_.size();
        return at_ + n <= b_.size();
    }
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
    std::uint64_t length_;   // the file's, of which `b_` may be the head
    std::size_t at_ = 16;
    std::size_t refs_ = 0;
    bool ranOut_ = false;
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
    if (count > length_) {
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
    // The counts of arguments (all, positional-only from 3.8 on, keyword-only), of locals (before
    // 3.11), the stack's size, and the flags.
    const int numbers = magic_ >= 3450 ? 5 : magic_ >= 3400 ? 6 : 5;
    std::uint32_t n[6] = {};
    for (int i = 0; i < numbers; ++i) {
        n[i] = int32();
    }
    const bool positionalOnly = magic_ >= 3400;
    if (n[0] > 0xFFFF || (positionalOnly && n[1] > n[0]) || n[1] > 0xFFFF || n[2] > 0xFFFF ||
        n[numbers - 2] > 0x00FFFFFF || n[numbers - 1] > 0x0FFFFFFF) {
        return "a code object's counts or flags are out of range at " + std::to_string(at_ - 4 * numbers);
    }
    // Its bytecode: words of an operation and its argument.
    if (has(5) && (byteAt(b_, at_) & 0x7F) == 's' && le32(b_, at_ + 1) % 2 != 0) {
        return "a code object's bytecode is not whole words at " + std::to_string(at_);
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
    if (magic < 3390 || magic >= 4000) {
        return {};   // an older layout
    }
    // The magic numbers of the releases from 3.7 on (a version's alphas and betas had others).
    static constexpr unsigned released[] = {3394, 3413, 3425, 3439, 3495, 3531, 3571, 3627};
    if (std::find(std::begin(released), std::end(released), magic) == std::end(released)) {
        return "a magic number of no released Python";
    }
    Walk walk(h, magic, seen.length);
    if (Fault fault = walk.object(); !fault.empty()) {
        // A file longer than its head is walked as far as the head goes.
        return walk.ranOut() && !seen.whole() ? Fault() : fault;
    }
    if (!seen.whole()) {
        return walk.at() < h.size() ? "the code object ends inside the file's head" : Fault();
    }
    return walk.at() == h.size() ? Fault() : "the code object ends before the file, or after it";
}

} // namespace look
