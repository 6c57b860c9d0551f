#include "ReferenceCipher.h"

#include <stdexcept>

namespace reference {

void keyStreamCipher(std::string& data, std::string& key)
{
    if (!data.empty() && key.empty()) {
        throw std::invalid_argument("empty key");
    }
    std::size_t k = 1;
    for (std::size_t i = 1; i <= data.size(); ++i) {
        const unsigned c = static_cast<unsigned char>(key[k - 1]);
        data[i - 1] = static_cast<char>(static_cast<unsigned char>(data[i - 1]) ^ c);
        key[k - 1] = static_cast<char>((c + 13) % 255);
        k += 1;
        if (k > key.size()) {
            k = 1;
        }
    }
}

namespace {

// The u-th use (from 0) of a key character that started at x.
unsigned char use(unsigned char x, std::uint64_t u)
{
    return u == 0 ? x : static_cast<unsigned char>((x + 13 * (u % 255)) % 255);
}

} // namespace

FileKeyStream::FileKeyStream(const std::string& password, std::uint64_t length)
    : length_(length)
{
    const std::uint64_t p = password.size();
    // Mixing stream g(i) and scrambled password s(q) = p(q) XOR g(q).
    scrambled_ = password;
    for (std::uint64_t i = 1; i <= p; ++i) {
        const std::uint64_t r = (i - 1) % 6 + 1;
        const std::uint64_t v = (i - 1) / 6;
        const unsigned char g = use(kMixingKey[r - 1], v);
        scrambled_[i - 1] = static_cast<char>(static_cast<unsigned char>(password[i - 1]) ^ g);
    }
    // C = 4096 - (L mod P); a file shorter than C is transformed as one chunk of L bytes.
    chunk_ = 4096 - length % p;
    if (length < chunk_) {
        chunk_ = length;
    }
}

unsigned char FileKeyStream::codeAt(std::uint64_t o) const
{
    const std::uint64_t p = scrambled_.size();
    const std::uint64_t j = o / chunk_;
    const std::uint64_t t = o - j * chunk_;
    const std::uint64_t q = t % p + 1;
    const std::uint64_t n = q <= chunk_ ? (chunk_ - q) / p + 1 : 0;
    const std::uint64_t u = j * n + t / p;
    return use(static_cast<unsigned char>(scrambled_[q - 1]), u);
}

std::string FileKeyStream::advancedPassword() const
{
    // Every position q has been used once per byte whose in-chunk offset is q - 1 modulo P.
    std::string key = scrambled_;
    const std::uint64_t p = key.size();
    for (std::uint64_t q = 1; q <= p; ++q) {
        std::uint64_t uses = 0;
        if (chunk_ > 0) {
            const std::uint64_t full = length_ / chunk_;
            const std::uint64_t last = length_ % chunk_;
            const std::uint64_t perChunk = q <= chunk_ ? (chunk_ - q) / p + 1 : 0;
            const std::uint64_t inLast = q <= last ? (last - q) / p + 1 : 0;
            uses = full * perChunk + inLast;
        }
        key[q - 1] = static_cast<char>(use(static_cast<unsigned char>(key[q - 1]), uses));
    }
    return key;
}

std::string transformedBytes(const std::string& original, const std::string& password)
{
    const FileKeyStream stream(password, original.size());
    std::string out = original;
    for (std::uint64_t o = 0; o < out.size(); ++o) {
        out[o] = static_cast<char>(static_cast<unsigned char>(out[o]) ^ stream.codeAt(o));
    }
    return out;
}

} // namespace reference
