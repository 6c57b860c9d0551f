#pragma once
// Whole files for tests: their bytes read and written in one go, and made-up bytes to fill them.
// No Qt; the Windows build uses them too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testsupport {

// Every byte of the file; throws when it cannot be read, so a test never compares against
// nothing by mistake.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the test file " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes or replaces the file with exactly `bytes`; throws when that fails.
inline void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write the test file " + path.string());
    }
}

// `length` bytes of every value; the same seed gives the same bytes.
inline std::string randomBytes(std::size_t length, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(length, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Byte `offset` of a made-up file that large tests write and check without keeping it: a
// pattern, quick to make and to check, with no period that lines up with chunks or pages.
inline unsigned char patternByte(std::uint64_t offset)
{
    return static_cast<unsigned char>((offset * 131 + (offset >> 9) * 7 + (offset >> 17)) & 0xFF);
}

// The first `length` bytes of that pattern.
inline std::string patternBytes(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>(patternByte(i));
    }
    return bytes;
}

// Makes or replaces the file with the first `length` bytes of the pattern, a MiB at a time.
inline void writePatternFile(const std::filesystem::path& path, std::uint64_t length)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block(std::size_t{1} << 20, '\0');
    for (std::uint64_t at = 0; at < length; at += block.size()) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length - at));
        for (std::size_t i = 0; i < n; ++i) {
            block[i] = static_cast<char>(patternByte(at + i));
        }
        out.write(block.data(), static_cast<std::streamsize>(n));
    }
    if (!out.flush()) {
        throw std::runtime_error("cannot write the test file " + path.string());
    }
}

} // namespace testsupport
