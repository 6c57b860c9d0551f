/*
 * Looks for one or two password positions whose bytes read unlike the rest of the text.
 * positionFault compares the byte counts of each position against those of all the others.
 * otherCodeFault tries every key code at a position and asks whether one scores far better as text
 * than the typed one. pairScore gives the score of a byte from its neighbours.
 */
#include "look/TextPositions.h"

#include "cipher/KeyStream.h"

#include <algorithm>
#include <string>

namespace look::textpositions {

// Distance of each position from the rest is half the summed absolute difference of their byte
// shares: 0 when alike, 1 when disjoint.
Fault positionFault(const Counts& counts)
{
    const std::size_t p = counts.size();
    std::array<std::uint64_t, 256> all{};
    std::vector<std::uint64_t> sizes(p, 0);
    for (std::size_t q = 0; q < p; ++q) {
        for (std::size_t b = 0; b < 256; ++b) {
            all[b] += counts[q][b];
            sizes[q] += counts[q][b];
        }
    }
    std::uint64_t total = 0;
    for (const std::uint64_t size : sizes) {
        total += size;
    }
    std::vector<double> distance(p, 0.0);
    std::vector<double> held;
    for (std::size_t q = 0; q < p; ++q) {
        if (sizes[q] == 0) {
            continue;   // a position this kind of byte never takes
        }
        // Any held position with too few bytes, or with every byte, leaves nothing to tell; the
        // latter would also divide by zero.
        if (sizes[q] < kEnoughAtEachPosition || sizes[q] == total) {
            return {};   // too few to tell
        }
        double sum = 0;
        for (std::size_t b = 0; b < 256; ++b) {
            const double here = static_cast<double>(counts[q][b]) / static_cast<double>(sizes[q]);
            const double rest = static_cast<double>(all[b] - counts[q][b]) / static_cast<double>(total - sizes[q]);
            sum += here > rest ? here - rest : rest - here;
        }
        distance[q] = sum / 2;
        held.push_back(distance[q]);
    }
    if (held.size() < 3) {
        return {};
    }
    std::sort(held.begin(), held.end());
    // The upper median for an even count; e.g. distances 0.05, 0.06 and 0.5 give 0.06, and 0.5
    // exceeds both 0.3 and 0.12, so position 3 is named.
    const double median = held[held.size() / 2];
    std::size_t far = 0;
    std::size_t first = 0;
    for (std::size_t q = 0; q < p; ++q) {
        if (sizes[q] > 0 && distance[q] > 0.3 && distance[q] > 2 * median) {
            first = far++ == 0 ? q : first;
        }
    }
    if (far >= 1 && far <= 2) {
        return "the bytes at position " + std::to_string(first + 1) + " of every " + std::to_string(p) +
               " read unlike the rest of the text";
    }
    return {};
}

Fault otherCodeFault(const ByPosition& at, const Score& score, int highest, std::span<const Better> enough)
{
    const std::size_t p = at.size();
    for (std::size_t q = 0; q < p; ++q) {
        const std::vector<KeyedByte>& bytes = at[q];
        if (bytes.size() < 3 || enough.empty()) {
            continue;
        }
        long typed = 0;
        for (const KeyedByte& b : bytes) {
            typed += score(q, b, b.now);
        }
        // E.g. 4 bytes, a typed score of 10, and a gain of 8 in all or 3 each: max(8, 12) + 1
        // gives 23.
        const auto wanted = [&](const Better& better) {
            return typed + std::max(better.inAll, better.each * static_cast<long>(bytes.size())) + 1;
        };
        long least = wanted(enough.front());
        for (const Better& better : enough) {
            least = std::min(least, wanted(better));
        }
        for (unsigned code = 0; code < 256; ++code) {
            long sum = 0;
            // `left` is the most the unscored bytes could add at `highest` each; once even that
            // cannot reach the least wanted score, the code is dropped.
            long left = highest * static_cast<long>(bytes.size());
            for (const KeyedByte& b : bytes) {
                const unsigned value = b.stored ^ cipher::detail::advancedCode(static_cast<unsigned char>(code), b.uses);
                sum += score(q, b, value);
                left -= highest;
                if (sum + left < least) {
                    break;
                }
            }
            // Never the typed code, whose score is `typed`.
            if (std::any_of(enough.begin(), enough.end(), [&](const Better& better) { return sum >= wanted(better); })) {
                return "another key code at position " + std::to_string(q + 1) + " of every " + std::to_string(p) +
                       " reads as text far better";
            }
        }
    }
    return {};
}

namespace {

// For each two symbols, how much more often they stand side by side in text than by chance, in
// eighths of a natural log.
constexpr std::size_t kSymbols = 99;
// Indexed by the first symbol times kSymbols plus the second.
constexpr std::array<std::int8_t, kSymbols * kSymbols> kPairs{
#include "look/TextPairs.inc"
};

std::size_t symbolOf(unsigned c)
{
    // Printable ASCII maps to 0 to 94, tab, LF and CR to 95 to 97, and every other byte to 98.
    if (c >= 0x20 && c <= 0x7E) {
        return c - 0x20;
    }
    return c == '\t' ? 95 : c == '\n' ? 96 : c == '\r' ? 97 : 98;
}

} // namespace

// Each rare pair weighs no more than a few.
int pairScore(std::string_view text, std::size_t i, unsigned value)
{
    // Scores `value` as if it stood at i, against its neighbours in `text`; text[i] itself is not
    // read.
    const std::size_t here = symbolOf(value);
    int pairs = 0;
    if (i > 0) {
        pairs += kPairs[symbolOf(static_cast<unsigned char>(text[i - 1])) * kSymbols + here];
    }
    if (i + 1 < text.size()) {
        pairs += kPairs[here * kSymbols + symbolOf(static_cast<unsigned char>(text[i + 1]))];
    }
    return std::clamp(pairs, -48, kHighestPairScore);
}

} // namespace look::textpositions
