#pragma once
// Files of the kinds the look of --decode and --encode judges, made whole in the tests of
// brindlemox-cli: a letter of plain text, and a PNG picture whose chunks carry their right CRCs.

#include "tests/support/Files.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace clifiles {

// How many times `what` stands in `text` (a count of the lines a run printed of one kind).
inline std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Bytes of a known kind, whole to the end, as the look judges them: a letter of plain text, and a PNG
// picture whose chunks all carry their right CRCs.
inline std::string documentBytes(unsigned seed)
{
    static const char* const words[] = {"the", "harvest", "letter", "river", "account", "winter", "garden",
                                        "meeting", "Tuesday", "invoice", "grandmother", "photographs"};
    std::string text = "Dear friend,\n\n";
    unsigned state = seed * 2654435761u + 1;
    for (int line = 0; line < 60; ++line) {
        for (int word = 0; word < 10; ++word) {
            state = state * 1103515245u + 12345u;
            text += words[(state >> 16) % 12];
            text += word == 9 ? ".\n" : " ";
        }
    }
    return text + "\nYours,\nA.\n";
}

// The CRC-32 of PNG chunks (ISO 3309, reflected, polynomial 0xEDB88320), bit by bit.
inline std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

inline std::string be32(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

inline std::string chunk(const std::string& type, const std::string& data)
{
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

inline std::string pngBytes(unsigned seed)
{
    // 32 by 32, 8-bit RGB, no interlace.
    const std::string header = be32(32) + be32(32) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", testsupport::randomBytes(2000, seed)) + chunk("IEND", "");
}

} // namespace clifiles
