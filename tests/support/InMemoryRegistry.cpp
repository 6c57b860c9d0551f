/*
 * Keeps a registry in memory: `keys_` maps a case-folded "root:path" to that key's values and
 * allowed rights, and `handles_` maps each handle that `openKey` gives out to that folded path.
 * `openKey` checks that the key exists and that the rights are allowed, records every attempt, and
 * on success hands out the next handle. `queryValue` needs a handle that is still open, and
 * answers with the usual size-probe and retry protocol. `closeKey` drops the handle and counts the
 * close.
 */
#include "tests/support/InMemoryRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace testsupport {

namespace {

// Each byte goes through unsigned char, so bytes above 0x7F never reach tolower as negative
// values; only what tolower maps in the current locale is folded.
std::string fold(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::string InMemoryRegistry::path(std::uint32_t root, const std::string& key)
{
    // For example, root 1 and "Software\\App" give "1:software\\app"; the root prefix keeps the
    // same path under two roots apart.
    return std::to_string(root) + ":" + fold(key);
}

void InMemoryRegistry::addKey(std::uint32_t root, const std::string& key)
{
    // operator[] creates the key with every right allowed, and leaves a key that already exists as
    // it was.
    keys_[path(root, key)];
}

void InMemoryRegistry::setValue(std::uint32_t root, const std::string& key, const std::string& name,
                                std::uint32_t type, const std::string& data)
{
    keys_[path(root, key)].values[fold(name)] = Value{type, data};
}

void InMemoryRegistry::setString(std::uint32_t root, const std::string& key,
                                 const std::string& name, const std::string& text)
{
    // The stored data includes the terminator: "abc" is stored as 4 bytes.
    setValue(root, key, name, platform::kRegSz, text + std::string(1, '\0'));
}

void InMemoryRegistry::setDword(std::uint32_t root, const std::string& key, const std::string& name,
                                std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    setValue(root, key, name, platform::kRegDword, bytes);
}

void InMemoryRegistry::restrictKey(std::uint32_t root, const std::string& key, std::uint32_t allowed)
{
    keys_[path(root, key)].allowed = allowed;
}

long InMemoryRegistry::openKey(std::uint32_t root, const std::string& subKey, std::uint32_t access,
                               platform::RegistryKey& key)
{
    long status = platform::kErrorSuccess;
    const auto found = keys_.find(path(root, subKey));
    if (found == keys_.end()) {
        status = platform::kErrorFileNotFound;
    } else if ((access & ~found->second.allowed) != 0) {
        // Any requested bit outside `allowed` denies the open: access 0x3 with allowed 0x1 leaves
        // 0x2.
        status = platform::kErrorAccessDenied;
    } else {
        // Handles count up from 0x1000, and each maps to the folded path rather than to `subKey`.
        key = next_++;
        handles_[key] = found->first;
    }
    opens.push_back(Open{subKey, access, status});
    return status;
}

long InMemoryRegistry::queryValue(platform::RegistryKey key, const std::string& valueName,
                                  std::uint32_t& type, unsigned char* data, std::uint32_t& dataSize)
{
    const auto handle = handles_.find(key);
    if (handle == handles_.end()) {
        return platform::kErrorInvalidHandle;
    }
    // The query is recorded before its value is looked up, so misses are recorded too.
    queries.push_back(handle->second + "\\" + valueName);
    const Key& k = keys_.at(handle->second);
    const auto value = k.values.find(fold(valueName));
    if (value == k.values.end()) {
        return platform::kErrorFileNotFound;
    }
    type = value->second.type;
    const auto needed = static_cast<std::uint32_t>(value->second.data.size());
    // With no buffer, only the size is reported.
    if (data == nullptr) {
        dataSize = needed;
        return platform::kErrorSuccess;
    }
    // A buffer that is too small gets the needed size and no bytes, so the caller can retry.
    if (needed > dataSize) {
        dataSize = needed;
        return platform::kErrorMoreData;
    }
    std::memcpy(data, value->second.data.data(), needed);
    dataSize = needed;
    return platform::kErrorSuccess;
}

long InMemoryRegistry::closeKey(platform::RegistryKey key)
{
    // A handle that is unknown or already closed fails and is not counted.
    if (handles_.erase(key) == 0) {
        return platform::kErrorInvalidHandle;
    }
    ++closes;
    return platform::kErrorSuccess;
}

} // namespace testsupport
