/*
 * Gives the kinds' rules their ways into what a look read. `at` finds bytes inside one stretch,
 * and `further` reads more through the shared Beyond and keeps them. `judgedAsItIs` cuts out a
 * part as a sighting of its own, `afterEnd` judges what follows a kind's end, and `likenessTo`
 * tells an exact match from a password's near-miss. Beyond's stretches are in file offsets, so
 * origin is added or subtracted wherever they meet a sighting's own offsets. Because Beyond is
 * shared, bytes one part reads further are seen by the whole file and by every other part.
 */
#include "look/Sighting.h"

#include "cipher/FileKeyStream.h"

#include <algorithm>
#include <array>

namespace look {

// Tries head, tail, samples, then the further reads, in that order, and returns the first stretch
// that holds all `count` bytes; bytes split across two stretches are not found.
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
    if (beyond) {
        for (const Stretch& s : beyond->stretches) {
            if (s.offset >= origin) {
                // Further reads are kept in file offsets, so subtracting origin puts them in this
                // sighting's; one starting before origin is passed over even where it reaches into
                // the part.
                if (auto found = within({.offset = s.offset - origin, .bytes = s.bytes})) {
                    return found;
                }
            }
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
    // Starts at all ones and inverts at the end, so the CRC of no bytes is 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes) {
        c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

std::optional<std::string_view> Sighting::further(std::uint64_t offset, std::size_t count) const
{
    if (auto found = at(offset, count)) {
        return found;
    }
    // Bytes already held cost no read; nothing is read once the reads are spent, for more than
    // kFurtherBytes, or at or past the file's length.
    if (!beyond || !beyond->read || beyond->readsLeft == 0 || count > kFurtherBytes || offset >= length) {
        return std::nullopt;
    }
    // Counted before the read is made, so a read that fails still spends one.
    --beyond->readsLeft;
    std::optional<std::string> bytes = beyond->read(origin + offset, count);
    if (!bytes) {
        return std::nullopt;
    }
    // A deque's elements do not move as it grows, so this view and those handed out earlier stay
    // valid.
    const std::string& kept = beyond->kept.emplace_back(std::move(*bytes));
    beyond->stretches.push_back({.offset = origin + offset, .bytes = kept});
    // Looked up again through `at`: a read cut at the file's end may hold fewer than `count`
    // bytes, and then nothing is returned.
    return at(offset, count);
}

namespace {

// Every stretch this sighting holds, in its own offsets: those read first, and those read further.
std::vector<Stretch> stretchesOf(const Sighting& seen)
{
    std::vector<Stretch> all{seen.head, seen.tail};
    all.insert(all.end(), seen.samples.begin(), seen.samples.end());
    if (seen.beyond) {
        for (const Stretch& s : seen.beyond->stretches) {
            // Only further reads that meet this sighting's range, shifted and cut at the front;
            // e.g. origin 1000 and a read of 300 bytes at 900 give skip 100, offset 0 and 200
            // bytes.
            if (s.end() > seen.origin && s.offset < seen.origin + seen.length) {
                const std::uint64_t skip = s.offset < seen.origin ? seen.origin - s.offset : 0;
                all.push_back({.offset = s.offset + skip - seen.origin, .bytes = s.bytes.substr(skip)});
            }
        }
    }
    return all;
}

// `s` cut to [from, from + length), in offsets from `from`; empty where they do not meet.
Stretch clipped(const Stretch& s, std::uint64_t from, std::uint64_t length)
{
    const std::uint64_t start = std::max(s.offset, from);
    const std::uint64_t end = std::min(s.end(), from + length);
    if (start >= end) {
        // The offset of an empty result is `length`; both callers here look only at whether its
        // bytes are empty.
        return {.offset = length, .bytes = {}};
    }
    return {.offset = start - from,
            .bytes = s.bytes.substr(static_cast<std::size_t>(start - s.offset), static_cast<std::size_t>(end - start))};
}

} // namespace

PartJudged judgedAsItIs(const Sighting& seen, std::uint64_t from, std::uint64_t length)
{
    // At most three parts deep, so a kind that holds another cannot nest without end.
    constexpr unsigned kDeepest = 3;
    if (!seen.beyond || !seen.beyond->judgeByKind || seen.nesting >= kDeepest || length == 0 ||
        from + length > seen.length) {
        return {};
    }
    // The part keeps the key stream's shape, and origin moves by `from` so password positions
    // still count from the file's start; headAsStored stays empty.
    Sighting part;
    part.length = length;
    part.passwordLength = seen.passwordLength;
    part.chunkLength = seen.chunkLength;
    part.origin = seen.origin + from;
    part.nesting = seen.nesting + 1;
    part.beyond = seen.beyond;
    bool headFound = false;
    bool tailFound = false;
    for (const Stretch& s : stretchesOf(seen)) {
        const Stretch c = clipped(s, from, length);
        if (c.bytes.empty()) {
            continue;
        }
        // The longest clip from the part's start becomes its head and the longest reaching its end
        // its tail; clips touching neither end become samples, and a shorter clip from the start
        // is dropped.
        if (c.offset == 0 && c.bytes.size() > part.head.bytes.size()) {
            part.head = c;
            headFound = true;
        } else if (c.end() == length && c.bytes.size() > part.tail.bytes.size()) {
            part.tail = c;
            tailFound = true;
        } else if (c.offset != 0 && c.end() != length) {
            part.samples.push_back(c);
        }
    }
    // A head that covers the whole part is its tail as well: for a part of 100 bytes, a clip of
    // [0, 100) gives both.
    if (headFound && part.head.bytes.size() == length) {
        part.tail = part.head;
        tailFound = true;
    }
    if (!headFound || !tailFound) {
        return {};   // its start or its end was not read: not judged
    }
    return seen.beyond->judgeByKind(part);
}

Fault afterEnd(const Sighting& seen, std::uint64_t end, std::string_view kindsEnd)
{
    if (end >= seen.length) {
        return {};
    }
    const std::uint64_t rest = seen.length - end;
    bool zeros = true;
    // Only the bytes read are checked; where none of them lie after the end, that counts as
    // padding too.
    for (const Stretch& s : stretchesOf(seen)) {
        const Stretch c = clipped(s, end, rest);
        zeros = zeros && c.bytes.find_first_not_of('\0') == std::string_view::npos;
    }
    if (zeros) {
        return {};   // padding
    }
    const PartJudged judged = judgedAsItIs(seen, end, rest);
    if (judged.known) {
        return judged.fault.empty() ? Fault() : "after the end at " + std::to_string(end) + ", " + judged.fault;
    }
    // Unknown bytes are a fault only when the file's tail ends as the kind ends, so the end at
    // `end` came too early.
    if (!kindsEnd.empty() && seen.tail.bytes.ends_with(kindsEnd)) {
        return "an end at " + std::to_string(end) + " before the one the file ends with";
    }
    return {};
}

namespace {

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool fits(char c, char wanted)
{
    switch (wanted) {
    case 'Q':
        return c == '"' || c == '\'';
    case 'B':
        return c == '0' || c == '1';
    default:
        return c == wanted;
    }
}

constexpr std::size_t kMostWrong = 4;

// Where `bytes` differ from `pattern`: each wrong byte's offset, up to one more than kMostWrong.
// 'W' takes a run of white space (a wrong byte where there is none), 'w' one of any length.
struct WrongBytes {
    std::array<std::size_t, kMostWrong + 1> at{};
    std::size_t count = 0;
};

// Walks bytes and pattern together; e.g. "aWb" against "axb": 'W' finds no white space at 'x', so
// offset 1 is recorded and skipped, and 'b' matches. Pattern past the bytes records offsets at or
// beyond their size; the walk stops at the fifth wrong byte.
WrongBytes wrongBytes(std::string_view bytes, std::string_view pattern)
{
    WrongBytes wrong;
    std::size_t b = 0;
    for (std::size_t i = 0; i < pattern.size() && wrong.count <= kMostWrong; ++i) {
        if (pattern[i] == 'W' || pattern[i] == 'w') {
            const std::size_t from = b;
            while (b < bytes.size() && isWhiteSpace(bytes[b])) {
                ++b;
            }
            if (pattern[i] == 'W' && b == from) {
                wrong.at[wrong.count++] = b++;
            }
            continue;
        }
        if (b >= bytes.size() || !fits(bytes[b], pattern[i])) {
            wrong.at[wrong.count++] = b;
        }
        ++b;
    }
    return wrong;
}

} // namespace

Likeness likenessTo(const Sighting& seen, std::uint64_t at, std::string_view bytes, std::string_view pattern)
{
    const WrongBytes wrong = wrongBytes(bytes, pattern);
    if (wrong.count == 0) {
        return Likeness::Same;
    }
    // Offsets are recorded in rising order, so the last alone tells whether any lies past the
    // bytes given.
    if (wrong.count > kMostWrong || wrong.at[wrong.count - 1] >= bytes.size() || seen.passwordLength == 0 ||
        seen.chunkLength == 0) {
        return Likeness::Other;
    }
    std::size_t positions[2] = {};
    std::size_t found = 0;
    // Each wrong byte's password position comes from its offset in the file; a third distinct
    // position makes the match Other.
    for (std::size_t k = 0; k < wrong.count; ++k) {
        const std::size_t i = wrong.at[k];
        const std::size_t position =
            cipher::keyUseAt(seen.origin + at + i, seen.chunkLength, seen.passwordLength).position;
        if (std::find(positions, positions + found, position) == positions + found) {
            if (found == 2) {
                return Likeness::Other;
            }
            positions[found++] = position;
        }
    }
    return Likeness::Typo;
}

} // namespace look
