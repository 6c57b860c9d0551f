/*
 * Finds the program's state folder under the local application data folder, creates it and its
 * missing parents, and checks that it is a real folder and not a link. It also checks that it
 * belongs to the user alone. Folder syncing does nothing here.
 */
#include "platform/StateFolder.h"

#include "platform/FileAccess.h"
#include "platform/win32/Ownership.h"
#include "platform/win32/SystemErrors.h"
#include "platform/win32/WindowsText.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace platform {

namespace {

using win32::throwWindowsError;

std::filesystem::path localAppData()
{
    // The environment first, as Windows sets it for every process (and as tests point it
    // elsewhere); the known-folder lookup when it is missing.
    std::wstring value(32768, L'\0');
    // On success the result is the length without the terminating zero; if the buffer is too
    // small, it is the size needed. So only length < size means the whole value fit.
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(),
                                                 static_cast<DWORD>(value.size()));
    if (length > 0 && length < value.size()) {
        value.resize(length);
        return value;
    }
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) {
        std::filesystem::path folder(known);
        CoTaskMemFree(known);
        return folder;
    }
    // The known-folder call asks for its buffer to be freed even when it fails, and CoTaskMemFree
    // accepts null.
    CoTaskMemFree(known);
    throw FileError("there is no local application data folder to keep the state in");
}

} // namespace

std::filesystem::path stateFolder()
{
    return localAppData() / L"Brindlemox";
}

void createPrivateFolder(const std::filesystem::path& folder)
{
    std::filesystem::path made;
    // Each step appends one part of the path. For "C:\Users\a", the prefixes "C:" and "C:\" are
    // only the root and are skipped, so creation begins at "C:\Users".
    for (const auto& part : folder.lexically_normal()) {
        made /= part;
        if (!made.has_relative_path()) {
            continue;   // the drive or share itself
        }
        if (!CreateDirectoryW(made.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS) {
                throwWindowsError(error);
            }
        }
    }
    // An existing file of the same name also gives ERROR_ALREADY_EXISTS above, so only this check
    // catches a final part that is not a folder.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        throwWindowsError(GetLastError());
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throwWindowsError(ERROR_DIRECTORY);
    }
}

void checkPrivateFolder(const std::filesystem::path& folder)
{
    // The attributes of the name itself: a link (symbolic link, junction) is a reparse point.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        throwWindowsError(GetLastError());
    }
    // A junction also carries the directory bit, so the link test must come before the folder
    // test.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        throw FileError::unsafeError(win32::quotedPath(folder) + " is a link (a reparse point)");
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throwWindowsError(ERROR_DIRECTORY);
    }
    win32::requirePrivate(nullptr, folder);
}

void checkPrivateFolderItself(const std::filesystem::path& folder)
{
    checkPrivateFolder(folder);
}

void syncFolder(const std::filesystem::path&)
{
}

} // namespace platform
