#include "NearMisses.h"

#include "ReferenceCipher.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace nearmiss {

namespace {

// The next character of the same sort: a digit, a letter of the same case, or the next code.
char nextOfItsSort(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) {
        return static_cast<char>('0' + (c - '0' + 1) % 10);
    }
    if (std::islower(u)) {
        return static_cast<char>('a' + (c - 'a' + 1) % 26);
    }
    if (std::isupper(u)) {
        return static_cast<char>('A' + (c - 'A' + 1) % 26);
    }
    return static_cast<char>(c + 1);
}

} // namespace

std::vector<NearMiss> nearMisses(const std::string& password)
{
    std::vector<NearMiss> misses;
    std::set<std::string> seen{password};
    const auto add = [&](const char* how, const std::string& miss) {
        if (seen.insert(miss).second) {
            misses.push_back({.how = how, .password = miss});
        }
    };
    for (std::size_t i = 0; i < password.size(); ++i) {
        const auto c = static_cast<unsigned char>(password[i]);
        std::string other = password;
        other[i] = nextOfItsSort(password[i]);
        add("changed", other);
        add("dropped", password.substr(0, i) + password.substr(i + 1));
        add("doubled", password.substr(0, i + 1) + password.substr(i));
        if (std::isalpha(c)) {
            std::string flipped = password;
            flipped[i] = static_cast<char>(std::islower(c) ? std::toupper(c) : std::tolower(c));
            add("case flipped", flipped);
        }
        if (i + 1 < password.size()) {
            std::string swapped = password;
            std::swap(swapped[i], swapped[i + 1]);
            add("swapped", swapped);
        }
    }
    return misses;
}

double wrongShare(const std::string& password, const std::string& miss, std::uint64_t length, std::uint64_t probes)
{
    if (length == 0) {
        return 0;
    }
    const reference::FileKeyStream right(password, length);
    const reference::FileKeyStream wrong(miss, length);
    // Every offset of a short file; offsets drawn at random across a long one (an even step could
    // fall on the same key position every time).
    const std::uint64_t looked = std::min(length, probes);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::uint64_t differ = 0;
    for (std::uint64_t i = 0; i < looked; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const std::uint64_t o = looked == length ? i : (state >> 11) % length;
        differ += right.codeAt(o) != wrong.codeAt(o);
    }
    return static_cast<double>(differ) / static_cast<double>(looked);
}

} // namespace nearmiss
