#pragma once
// Where RegistryFixture.cmake puts the registry tests' values, and the long texts it writes.

#include <windows.h>

#include <cstdint>
#include <string>

namespace wintest {

inline constexpr std::uint32_t kHkeyCurrentUser = 0x80000001u;
inline constexpr const char* kTestKey = "Software\\Brindlemox Tests\\Registry";

// The alphabet and the digits over and over, cut to `length` characters.
inline std::string longText(std::size_t length)
{
    const std::string pattern = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    while (text.size() < length) {
        text += pattern;
    }
    text.resize(length);
    return text;
}

// Windows' reg tool always stores a string with its terminating zero, so the string without one,
// "C:\Tools" in eight characters, is written here, straight through the registry API.
inline bool writeUnterminatedString(const char* valueName)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Brindlemox Tests\\Registry", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const wchar_t text[] = {L'C', L':', L'\\', L'T', L'o', L'o', L'l', L's'};
    const std::wstring name(valueName, valueName + std::char_traits<char>::length(valueName));
    const LONG status = RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

} // namespace wintest
