// A small Windows program that the program-start and shell-open tests start. It reports how it
// was started in "<its own path>.ran" (show flags, show command, current folder, command line),
// then waits for "<its own path>.release" to appear and records in "<its own path>.done" whether
// it was released or gave up waiting. Every report file is written whole, then renamed into place.
// A window program, as the programs started in earnest are: no console is made for it.

#include <windows.h>

#include <string>

namespace {

void report(const std::wstring& path, const std::wstring& text)
{
    const std::wstring partial = path + L".partial";
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written,
              nullptr);
    CloseHandle(file);
    MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));

    report(self + L".ran", L"flags=" + std::to_wstring(startup.dwFlags & STARTF_USESHOWWINDOW) +
                               L"\nshow=" + std::to_wstring(startup.wShowWindow) + L"\nfolder=" +
                               folder + L"\ncommand=" + GetCommandLineW() + L"\n");

    const std::wstring release = self + L".release";
    const ULONGLONG deadline = GetTickCount64() + 20000;
    bool released = false;
    for (;;) {
        released = GetFileAttributesW(release.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (released || GetTickCount64() >= deadline) {
            break;
        }
        Sleep(20);
    }
    report(self + L".done", released ? L"released" : L"gave up waiting");
    return 0;
}
