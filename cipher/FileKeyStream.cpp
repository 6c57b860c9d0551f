/*
 * Turns a password into a file's key stream. checkFileKey vets the password, scramblePassword
 * mixes it with MixingKey, and FileKeyStream uses the scrambled bytes and the file's length to fix
 * the chunk length, give the key at any chunk or offset, and transform spans with it.
 */
#include "cipher/FileKeyStream.h"

#include "cipher/KeyStream.h"
#include "cipher/KeyStreamCipher.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace cipher {

std::string MixingKey()
{
    std::string key;
    key += static_cast<char>(0xB7);
    key += static_cast<char>(0x2D);
    key += static_cast<char>(0xF6);   // above 241: its first advance wraps past 255
    key += static_cast<char>(0x6B);
    key += static_cast<char>(0x91);
    key += static_cast<char>(0x0E);
    return key;
}

void checkFileKey(const std::string& password, std::string_view caller)
{
    if (password.empty()) {
        throw std::invalid_argument(std::string(caller) + ": the password is empty");
    }
    if (password.size() > kLongestChunk) {
        throw std::invalid_argument(std::string(caller) + ": the password is longer than 4096 bytes");
    }
}

// Runs the cipher over the password itself, so the scrambled key keeps the password's length.
void scramblePassword(std::string& password)
{
    std::string mixingKey = MixingKey();
    KeyStreamCipher(password, mixingKey);
}

std::uint64_t chunkLength(std::uint64_t fileLength, std::size_t passwordLength)
{
    // For example, L = 10000 and P = 3 give min(4096 - 1, 10000) = 4095, and an empty file gives
    // min(4096, 1) = 1.
    return std::min(kLongestChunk - fileLength % passwordLength, std::max<std::uint64_t>(fileLength, 1));
}

FileKeyStream::FileKeyStream(std::string scrambled, std::uint64_t fileLength)
    : scrambled_(std::move(scrambled)), fileLength_(fileLength),
      chunk_(chunkLength(fileLength, scrambled_.size()))
{
}

namespace {

// Within a chunk the key position restarts at the first, so position q is used the same number of
// times in every whole chunk.
std::uint64_t usesPerChunk(std::uint64_t chunk, std::uint64_t positions, std::uint64_t q)
{
    // A position at or past the chunk's length is never used, as when a short file's only chunk is
    // shorter than the password.
    return q < chunk ? (chunk - 1 - q) / positions + 1 : 0;
}

} // namespace

KeyUse keyUseAt(std::uint64_t offset, std::uint64_t chunk, std::size_t passwordLength)
{
    const std::uint64_t inChunk = offset % chunk;
    const auto position = static_cast<std::size_t>(inChunk % passwordLength);
    // For offset 10, chunk 7 and P = 3, the position is 0. It was used 3 times in chunk 0 and once
    // at offset 7, so uses = 1 * 3 + 1 = 4.
    return {.position = position,
            .uses = offset / chunk * usesPerChunk(chunk, passwordLength, position) + inChunk / passwordLength};
}

std::string FileKeyStream::keyAtChunk(std::uint64_t index) const
{
    std::string key = scrambled_;
    const std::uint64_t positions = key.size();
    for (std::uint64_t q = 0; q < positions; ++q) {
        key[q] = static_cast<char>(
            detail::advancedCode(static_cast<unsigned char>(key[q]), index * usesPerChunk(chunk_, positions, q)));
    }
    return key;
}

std::string FileKeyStream::keyAt(std::uint64_t offset) const
{
    std::string key = keyAtChunk(offset / chunk_);
    // Inside a chunk, the key is run over zeroed scratch only to advance it by `part` bytes. The
    // scratch output is thrown away.
    if (const auto part = static_cast<std::size_t>(offset % chunk_); part > 0) {
        std::vector<unsigned char> scratch(part);
        detail::applyKeyStream(scratch.data(), part, reinterpret_cast<unsigned char*>(key.data()), key.size());
    }
    return key;
}

void FileKeyStream::transform(std::span<char> bytes, std::string& key) const
{
    detail::applyChunks(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                        reinterpret_cast<unsigned char*>(key.data()), key.size(), static_cast<std::size_t>(chunk_));
}

void FileKeyStream::transformFromChunk(std::uint64_t firstChunk, std::span<char> bytes) const
{
    // The key is local, so runs starting at different chunks never share state.
    std::string key = keyAtChunk(firstChunk);
    transform(bytes, key);
}

} // namespace cipher
