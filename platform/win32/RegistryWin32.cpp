#include "platform/Registry.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {

// Root keys are handed around as their 32-bit values (HKEY_LOCAL_MACHINE = 0x80000002). Windows
// defines them as sign-extended handles, so on 64-bit Windows HKEY_LOCAL_MACHINE is
// 0xFFFFFFFF80000002; the 32-bit value is widened the same way.
HKEY rootHandle(std::uint32_t root)
{
    return reinterpret_cast<HKEY>(
        static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(root))));
}

HKEY keyHandle(RegistryKey key)
{
    return reinterpret_cast<HKEY>(key);
}

class WindowsRegistry final : public Registry {
public:
    long openKey(std::uint32_t root, const std::string& subKey, std::uint32_t access,
                 RegistryKey& key) override
    {
        HKEY opened = nullptr;
        const LONG status = RegOpenKeyExA(rootHandle(root), subKey.c_str(), 0, access, &opened);
        if (status == ERROR_SUCCESS) {
            key = reinterpret_cast<RegistryKey>(opened);
        }
        return status;
    }

    long queryValue(RegistryKey key, const std::string& valueName, std::uint32_t& type,
                    unsigned char* data, std::uint32_t& dataSize) override
    {
        DWORD valueType = REG_NONE;
        DWORD size = dataSize;
        const LONG status =
            RegQueryValueExA(keyHandle(key), valueName.c_str(), nullptr, &valueType, data, &size);
        type = valueType;
        dataSize = size;
        return status;
    }

    long closeKey(RegistryKey key) override
    {
        return RegCloseKey(keyHandle(key));
    }
};

} // namespace

Registry& hostRegistry()
{
    static WindowsRegistry registry;
    return registry;
}

std::string expandEnvironmentReferences(const std::string& text)
{
    if (text.empty()) {
        return text;
    }
    // The size ExpandEnvironmentStringsA asks for counts the terminating zero and, for 8-bit
    // texts, may be larger than what it then stores; the result ends at its first zero.
    std::vector<char> buffer(text.size() + 2);
    for (;;) {
        const DWORD capacity = static_cast<DWORD>(buffer.size());
        const DWORD needed = ExpandEnvironmentStringsA(text.c_str(), buffer.data(), capacity);
        if (needed == 0) {
            return text;   // nothing could be expanded: the text as it stands
        }
        if (needed < capacity) {
            return std::string(buffer.data());
        }
        buffer.assign(static_cast<std::size_t>(needed) + 2, '\0');
    }
}

} // namespace platform
