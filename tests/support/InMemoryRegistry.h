#pragma once
// A registry held in memory, for tests: values of any type and size, keys that refuse some rights,
// and a record of every call so tests can tell what was opened, read and closed.

#include "platform/Registry.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class InMemoryRegistry : public platform::Registry {
public:
    // Stores a value with raw data bytes; creates the key. Key paths and value names compare
    // without regard to case, as Windows does.
    void setValue(std::uint32_t root, const std::string& key, const std::string& name,
                  std::uint32_t type, const std::string& data);
    // A zero-terminated string (REG_SZ) with its terminating zero, as the registry editor stores it.
    void setString(std::uint32_t root, const std::string& key, const std::string& name,
                   const std::string& text);
    // A REG_DWORD, four bytes little-endian.
    void setDword(std::uint32_t root, const std::string& key, const std::string& name,
                  std::uint32_t value);
    // Creates an empty key.
    void addKey(std::uint32_t root, const std::string& key);
    // Opening the key with any right outside `allowed` fails with access denied (5).
    void restrictKey(std::uint32_t root, const std::string& key, std::uint32_t allowed);

    long openKey(std::uint32_t root, const std::string& subKey, std::uint32_t access,
                 platform::RegistryKey& key) override;
    long queryValue(platform::RegistryKey key, const std::string& valueName, std::uint32_t& type,
                    unsigned char* data, std::uint32_t& dataSize) override;
    long closeKey(platform::RegistryKey key) override;

    // What happened.
    struct Open {
        std::string key;
        std::uint32_t access;
        long status;
    };
    std::vector<Open> opens;
    std::vector<std::string> queries;   // "key\\value" of every query, successful or not
    int openHandles() const { return static_cast<int>(handles_.size()); }
    int closes = 0;

private:
    struct Value {
        std::uint32_t type;
        std::string data;
    };
    struct Key {
        std::map<std::string, Value> values;   // by folded name
        std::uint32_t allowed = 0xFFFFFFFFu;
    };
    static std::string path(std::uint32_t root, const std::string& key);

    std::map<std::string, Key> keys_;                   // by folded root + path
    std::map<platform::RegistryKey, std::string> handles_;
    platform::RegistryKey next_ = 0x1000;
};

} // namespace testsupport
