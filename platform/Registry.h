#pragma once
// The three registry calls the program makes, with Windows' own status codes and type codes.

#include <cstdint>
#include <string>

namespace platform {

using RegistryKey = std::uintptr_t;   // an opened key, opaque to callers

// Predefined root keys.
inline constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;

// Status codes (Windows error codes).
inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorAccessDenied = 5;
inline constexpr long kErrorInvalidHandle = 6;
inline constexpr long kErrorMoreData = 234;

// Access masks.
inline constexpr std::uint32_t kKeyRead = 0x20019u;        // KEY_READ
inline constexpr std::uint32_t kKeyAllButDelete = 0x2003Fu; // KEY_QUERY_VALUE ... READ_CONTROL

// Value type codes.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

// RegOpenKeyExA / RegQueryValueExA / RegCloseKey behind one interface. Texts are 8-bit, in the
// system's code page.
class Registry {
public:
    virtual ~Registry() = default;

    // Opens `subKey` below `root` with the rights in `access`; on success stores the key in `key`.
    virtual long openKey(std::uint32_t root, const std::string& subKey, std::uint32_t access,
                         RegistryKey& key) = 0;

    // Reads value `valueName` of an opened key. In: `dataSize` is the capacity of `data`. Out:
    // `type` and `dataSize` (bytes stored; on kErrorMoreData, the size that would be needed).
    virtual long queryValue(RegistryKey key, const std::string& valueName, std::uint32_t& type,
                            unsigned char* data, std::uint32_t& dataSize) = 0;

    virtual long closeKey(RegistryKey key) = 0;
};

// The registry of the machine the program runs on. On Windows, the real one. Elsewhere a
// read-only stand-in holding only what the program looks for: the system-information viewer.
Registry& hostRegistry();

// Expands %NAME% environment references as Windows does for expandable strings; a reference to
// a variable that is not set is left as it stands.
std::string expandEnvironmentReferences(const std::string& text);

} // namespace platform
