#pragma once
// Independent computations of the cipher, written straight from its definition, for the tests to
// compare the optimised code against. Nothing here calls the code under test.

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

// The key-stream cipher step by step: combine, update (c + 13) mod 255, move on, wrap.
void keyStreamCipher(std::string& data, std::string& key);

// The built-in mixing key of the file transform: these six codes are part of the file format.
inline const std::vector<unsigned char> kMixingKey = {0xB7, 0x2D, 0xF6, 0x6B, 0x91, 0x0E};

// The closed form of a transformed file: the key code that combines with the byte at `offset`
// of a file of `length` bytes transformed with `password`.
class FileKeyStream {
public:
    FileKeyStream(const std::string& password, std::uint64_t length);

    unsigned char codeAt(std::uint64_t offset) const;
    std::uint64_t chunkLength() const { return chunk_; }
    const std::string& scrambled() const { return scrambled_; }
    // The password variable as the whole file pass leaves it.
    std::string advancedPassword() const;

private:
    std::string scrambled_;
    std::uint64_t length_;
    std::uint64_t chunk_;
};

// `original` transformed as a file with `password`, by the closed form.
std::string transformedBytes(const std::string& original, const std::string& password);

} // namespace reference
