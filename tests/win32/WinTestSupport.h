#pragma once
// What the Windows tests share: a temporary folder per test, waiting for a file.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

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

// An argument as a person types it in cmd, with no quotes around it (so that its wildcards are
// the program's to expand): for CliProcess, which quotes every other argument.
inline constexpr wchar_t kTypedAsIs = L'\x01';
inline std::wstring typedAsIs(const std::wstring& argument)
{
    return kTypedAsIs + argument;
}

// brindlemox-cli.exe from beside the test program, run as its own process with `input` on its
// standard input and its standard output and standard error together in `outputFile`. With no
// output file it has no standard output and no standard error at all (null handles), and with
// `noInput` no standard input either.
class CliProcess {
public:
    CliProcess(const std::vector<std::wstring>& arguments, const std::string& input,
               const std::filesystem::path& outputFile, DWORD creationFlags = CREATE_NO_WINDOW,
               bool noInput = false)
        : output_(outputFile)
    {
        const std::wstring program = (programFolder() / L"brindlemox-cli.exe").native();
        std::wstring commandLine = L"\"" + program + L"\"";
        for (const auto& argument : arguments) {
            if (!argument.empty() && argument.front() == kTypedAsIs) {
                commandLine += L" " + argument.substr(1);
            } else {
                commandLine += L" \"" + argument + L"\"";   // no argument here ends in a backslash
            }
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE inputRead = nullptr;
        HANDLE inputWrite = nullptr;
        if (!CreatePipe(&inputRead, &inputWrite, &inherit, 0)) {
            throw std::runtime_error("CreatePipe failed");
        }
        SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
        DWORD written = 0;
        WriteFile(inputWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
        CloseHandle(inputWrite);
        const HANDLE output = outputFile.empty() ? nullptr : freshOutputFile(outputFile, inherit);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = noInput ? nullptr : inputRead;
        startup.hStdOutput = output;
        startup.hStdError = output;
        const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                            creationFlags, nullptr, nullptr, &startup, &process_);
        CloseHandle(inputRead);
        if (output) {
            CloseHandle(output);
        }
        if (!started) {
            throw std::runtime_error("cannot start brindlemox-cli.exe");
        }
    }
    ~CliProcess()
    {
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    DWORD processId() const { return process_.dwProcessId; }
    void terminate() { TerminateProcess(process_.hProcess, 9); }

    // The exit code once it has ended (99 when it had to be ended after two minutes), and what it
    // wrote.
    DWORD wait(std::string& output)
    {
        DWORD code = 99;
        if (WaitForSingleObject(process_.hProcess, 120000) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, 10000);
        } else {
            GetExitCodeProcess(process_.hProcess, &code);
        }
        if (!output_.empty()) {
            std::ifstream in(output_, std::ios::binary);
            output.assign(std::istreambuf_iterator<char>(in), {});
        }
        return code;
    }

private:
    // The output file, emptied. Under Wine the handle of a run that has just ended may stay open a
    // moment longer, so that the file cannot be opened again at once: it is tried again for a while,
    // and never left as it was (which would show the earlier run's output as this one's).
    static HANDLE freshOutputFile(const std::filesystem::path& outputFile, SECURITY_ATTRIBUTES& inherit)
    {
        for (int tries = 0;; ++tries) {
            const HANDLE output = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (output != INVALID_HANDLE_VALUE) {
                return output;
            }
            if (GetLastError() != ERROR_SHARING_VIOLATION || tries == 250) {
                throw std::runtime_error("cannot open the output file of brindlemox-cli.exe");
            }
            Sleep(20);
        }
    }

    PROCESS_INFORMATION process_{};
    std::filesystem::path output_;
};

struct CliRun {
    DWORD exitCode = 0;
    std::string output;   // standard output and standard error together
};

// Runs brindlemox-cli.exe with `arguments` to its end, feeding it `input` on standard input.
inline CliRun runCli(const std::vector<std::wstring>& arguments, const std::string& input,
                     const std::filesystem::path& outputFile)
{
    CliRun run;
    run.exitCode = CliProcess(arguments, input, outputFile).wait(run.output);
    return run;
}

// Waits until the file's first bytes differ from `original`: the run is under way.
inline bool waitUntilRewriting(const std::filesystem::path& file, const std::string& original)
{
    for (int tries = 0; tries < 2000; ++tries) {
        const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                     nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            char head[64];
            DWORD got = 0;
            ReadFile(h, head, sizeof head, &got, nullptr);
            CloseHandle(h);
            if (got == sizeof head && std::string(head, got) != original.substr(0, got)) {
                return true;
            }
        }
        Sleep(5);
    }
    return false;
}

} // namespace wintest
