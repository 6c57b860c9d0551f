#pragma once
// Copies of the start probe (StartProbe.cpp) and what they report.

#include "WinTestSupport.h"
#include "tests/support/Files.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace wintest {

class Probe {
public:
    // Places a copy of the probe program at `path`.
    explicit Probe(std::filesystem::path path) : path_(std::move(path))
    {
        const auto original = programFolder() / L"brindlemox_start_probe.exe";
        if (!CopyFileW(original.c_str(), path_.c_str(), TRUE)) {
            throw std::runtime_error("cannot copy the start probe");
        }
    }

    const std::filesystem::path& path() const { return path_; }

    // Waits until this copy has started and returns its report (empty when it never started).
    std::wstring waitForReport() const { return waitAndRead(L".ran"); }
    bool hasStarted() const { return exists(L".ran"); }

    // Lets the probe end and returns its last word: "released", or "gave up waiting" when it
    // saw no release for twenty seconds.
    std::wstring release() const
    {
        testsupport::writeFile(with(L".release"), "");
        return waitAndRead(L".done");
    }

private:
    std::filesystem::path with(const std::wstring& suffix) const
    {
        return std::filesystem::path(path_.native() + suffix);
    }
    bool exists(const std::wstring& suffix) const
    {
        return GetFileAttributesW(with(suffix).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::wstring waitAndRead(const std::wstring& suffix) const
    {
        if (!waitForFile(with(suffix))) {
            return {};
        }
        // Under Wine the name can appear a moment before the file can be opened (the rename is
        // still under way in the server on a loaded machine): try again for a while.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            try {
                const std::string bytes = testsupport::readFile(with(suffix));
                return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                                    bytes.size() / sizeof(wchar_t));
            } catch (const std::runtime_error&) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    throw;
                }
                Sleep(20);
            }
        }
    }

    std::filesystem::path path_;
};

// One line "name=value" of a probe's report.
inline std::wstring reportLine(const std::wstring& report, const std::wstring& name)
{
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find(L'\n', start);
        if (end == std::wstring::npos) {
            end = report.size();
        }
        const std::wstring line = report.substr(start, end - start);
        if (line.rfind(name + L"=", 0) == 0) {
            return line.substr(name.size() + 1);
        }
        start = end + 1;
    }
    return L"<missing>";
}

} // namespace wintest
