#pragma once
// The near-misses of a password that a typo makes, and what share of a file each leaves wrong:
// shared by the look's tests and the near-miss tool (tools/nearmiss).

#include <cstdint>
#include <string>
#include <vector>

namespace nearmiss {

struct NearMiss {
    std::string how;        // "changed", "dropped", "doubled", "case flipped", "swapped"
    std::string password;
};

// Every near-miss of one character of `password`: each position changed, dropped, doubled, its
// case flipped (letters), each pair of neighbours swapped; those that give the password itself
// (two equal neighbours swapped) left out.
std::vector<NearMiss> nearMisses(const std::string& password);

// The share (0 to 1) of the bytes of a file of `length` bytes that come out wrong when a file
// encoded with `password` is decoded with `miss`, from the two key streams alone (a byte comes
// out wrong where their codes differ), over at most `probes` offsets spread across the file.
double wrongShare(const std::string& password, const std::string& miss, std::uint64_t length,
                  std::uint64_t probes = 65536);

} // namespace nearmiss
