// The registry on a system that has none: a read-only stand-in that holds only what the program
// looks for, the path of a system-information viewer.

#include "platform/Registry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace platform {

namespace {

// The viewers asked for, in this order: the first one found on PATH is the answer.
constexpr const char* kViewers[] = {"hardinfo2", "hardinfo", "kinfocenter", "cpu-x"};

constexpr std::string_view kViewerKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr std::string_view kViewerValue = "PATH";

// Rights that would change the key or its security: this registry cannot be written.
constexpr std::uint32_t kWriteRights = 0x0002u /*KEY_SET_VALUE*/ | 0x0004u /*KEY_CREATE_SUB_KEY*/ |
                                       0x0020u /*KEY_CREATE_LINK*/ | 0x10000u /*DELETE*/ |
                                       0x40000u /*WRITE_DAC*/ | 0x80000u /*WRITE_OWNER*/;

bool sameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// The first viewer on PATH, as an absolute path. Only absolute PATH entries are searched, so the
// current folder can never supply a program to start.
std::optional<std::string> findViewer()
{
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    for (const char* viewer : kViewers) {
        std::string_view rest(path);
        while (true) {
            const auto colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty() && entry.front() == '/') {
                const std::filesystem::path candidate = std::filesystem::path(entry) / viewer;
                std::error_code error;
                if (std::filesystem::is_regular_file(candidate, error) &&
                    ::access(candidate.c_str(), X_OK) == 0) {
                    return candidate.string();
                }
            }
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    return std::nullopt;
}

class PosixRegistry : public Registry {
public:
    long openKey(std::uint32_t root, const std::string& subKey, std::uint32_t access,
                 RegistryKey& key) override
    {
        if (root < 0x80000000u || root > 0x80000006u) {
            return kErrorInvalidHandle;
        }
        if (root != kHkeyLocalMachine || !sameName(subKey, kViewerKey)) {
            return kErrorFileNotFound;
        }
        // Looked up afresh at every open: a viewer installed while the program runs is found.
        std::optional<std::string> viewer = findViewer();
        if (!viewer) {
            return kErrorFileNotFound;
        }
        if ((access & kWriteRights) != 0) {
            return kErrorAccessDenied;
        }
        const std::lock_guard lock(mutex_);
        key = next_++;
        open_[key] = *viewer;
        return kErrorSuccess;
    }

    long queryValue(RegistryKey key, const std::string& valueName, std::uint32_t& type,
                    unsigned char* data, std::uint32_t& dataSize) override
    {
        const std::lock_guard lock(mutex_);
        const auto found = open_.find(key);
        if (found == open_.end()) {
            return kErrorInvalidHandle;
        }
        if (!sameName(valueName, kViewerValue)) {
            return kErrorFileNotFound;
        }
        // A REG_SZ with its terminating zero, as Windows stores strings.
        const std::string& text = found->second;
        const auto needed = static_cast<std::uint32_t>(text.size() + 1);
        type = kRegSz;
        if (data == nullptr) {
            dataSize = needed;
            return kErrorSuccess;
        }
        if (dataSize < needed) {
            dataSize = needed;
            return kErrorMoreData;
        }
        std::memcpy(data, text.c_str(), needed);
        dataSize = needed;
        return kErrorSuccess;
    }

    long closeKey(RegistryKey key) override
    {
        const std::lock_guard lock(mutex_);
        return open_.erase(key) == 1 ? kErrorSuccess : kErrorInvalidHandle;
    }

private:
    std::mutex mutex_;
    std::map<RegistryKey, std::string> open_;
    RegistryKey next_ = 1;
};

} // namespace

Registry& hostRegistry()
{
    static PosixRegistry registry;
    return registry;
}

std::string expandEnvironmentReferences(const std::string& text)
{
    std::string result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto open = text.find('%', pos);
        if (open == std::string::npos) {
            break;
        }
        const auto close = text.find('%', open + 1);
        if (close == std::string::npos) {
            break;
        }
        result.append(text, pos, open - pos);
        const std::string name = text.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value != nullptr) {
            result += value;
        } else {
            result.append(text, open, close - open + 1);   // left as it stands
        }
        pos = close + 1;
    }
    result.append(text, pos, std::string::npos);
    return result;
}

} // namespace platform
