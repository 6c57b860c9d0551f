#include "shell/GetKeyValue.h"

#include <array>

namespace {

// The reader's fixed buffer: a value longer than this is not read.
constexpr std::uint32_t kBufferSize = 1024;

// Read rights only: the values are machine-wide, and ordinary users may read them but not write.
constexpr std::uint32_t kAccess = platform::kKeyRead;

// Closes the key on every way out of GetKeyValue.
class OpenKey {
public:
    OpenKey(platform::Registry& registry, platform::RegistryKey key) : registry_(registry), key_(key) {}
    ~OpenKey() { registry_.closeKey(key_); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    platform::RegistryKey key() const { return key_; }

private:
    platform::Registry& registry_;
    platform::RegistryKey key_;
};

} // namespace

bool GetKeyValue(std::uint32_t KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                 std::string& KeyVal, platform::Registry& registry)
{
    platform::RegistryKey handle = 0;
    if (registry.openKey(KeyRoot, KeyName, kAccess, handle) != platform::kErrorSuccess) {
        KeyVal.clear();
        return false;
    }
    const OpenKey key(registry, handle);

    std::array<unsigned char, kBufferSize> buffer{};
    std::uint32_t dataSize = kBufferSize;
    std::uint32_t type = platform::kRegNone;
    if (registry.queryValue(key.key(), SubKeyRef, type, buffer.data(), dataSize) !=
            platform::kErrorSuccess ||
        dataSize > kBufferSize) {
        KeyVal.clear();
        return false;
    }

    // The stored bytes, without the terminating zero when there is one. A value with no data
    // bytes at all is the empty text.
    std::string text(reinterpret_cast<const char*>(buffer.data()), dataSize);
    if (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }

    switch (type) {
    case platform::kRegSz:
        KeyVal = text;
        return true;
    case platform::kRegExpandSz:
        KeyVal = platform::expandEnvironmentReferences(text);
        return true;
    case platform::kRegDword: {
        // A 32-bit little-endian number, written in decimal. The dropped zero above can only have
        // been the most significant byte, so the number is the same with or without it.
        if (dataSize > 4) {
            KeyVal.clear();
            return false;
        }
        std::uint32_t number = 0;
        for (std::uint32_t i = 0; i < dataSize; ++i) {
            number |= static_cast<std::uint32_t>(buffer[i]) << (8 * i);
        }
        KeyVal = dataSize == 0 ? std::string() : std::to_string(number);
        return true;
    }
    default:
        // Binary data, string lists and the like have no text form here.
        KeyVal.clear();
        return false;
    }
}
