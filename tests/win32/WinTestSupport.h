#pragma once
// What the Windows tests share: a temporary folder per test, waiting for a file.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace wintest {

// A fresh folder of its own for one test, under the Windows temporary folder; removed afterwards.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& name = L"brindlemox")
    {
        static std::atomic<unsigned> counter{0};
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / (name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++));
            if (CreateDirectoryW(path_.c_str(), nullptr)) {
                break;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS) {
                throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                        "cannot create a temporary folder");
            }
        }
    }
    ~TempFolder()
    {
        // A program started from here may still be on its way out; give it a few seconds.
        const ULONGLONG deadline = GetTickCount64() + 5000;
        for (;;) {
            std::error_code error;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error)) {
                SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
            }
            std::filesystem::remove_all(path_, error);
            if (!error || GetTickCount64() >= deadline) {
                break;
            }
            Sleep(50);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::wstring& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A wide text in the system's ANSI code page, as the 8-bit Windows calls take it; fails the
// calling test (through the exception) when the code page cannot hold it.
inline std::string toAnsi(const std::wstring& wide)
{
    if (wide.empty()) {
        return {};
    }
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                           static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                           &usedDefault);
    std::string ansi(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        ansi.data(), length, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) {
        throw std::runtime_error("the ANSI code page cannot hold this text");
    }
    return ansi;
}

// Waits until `path` exists, for at most `limit`; true when it appeared.
inline bool waitForFile(const std::filesystem::path& path,
                        std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        Sleep(20);
    }
    return true;
}

// The folder of the running test program, where the build puts its helper programs too.
inline std::filesystem::path programFolder()
{
    std::wstring name(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    name.resize(length);
    return std::filesystem::path(name).parent_path();
}

} // namespace wintest
