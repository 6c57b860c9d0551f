#include "platform/ProgramArguments.h"

#include "platform/win32/CommandLineWildcards.h"
#include "platform/win32/WindowsText.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <string>

namespace platform {

namespace win32 {

namespace {

bool isWildcard(wchar_t c)
{
    return c == L'*' || c == L'?';
}

// For each argument after the program's name: whether it holds a wildcard outside quotes. The
// same rules as CommandLineToArgvW: the program's name ends at its closing quote or the first
// blank; after it, 2n backslashes before a quote are n backslashes and the quote opens or closes
// a quoted part, 2n+1 are n and a quote of the argument's own; "" within a quoted part is a quote.
std::vector<bool> unquotedWildcards(const wchar_t* line)
{
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    if (*line == L'"') {
        for (++line; *line && *line != L'"'; ++line) {
        }
        line += *line ? 1 : 0;
    } else {
        for (; *line && !blank(*line); ++line) {
        }
    }
    std::vector<bool> wild;
    for (;;) {
        for (; blank(*line); ++line) {
        }
        if (!*line) {
            return wild;
        }
        bool quoted = false;
        bool found = false;
        for (; *line && (quoted || !blank(*line)); ++line) {
            if (*line == L'\\') {
                std::size_t n = 0;
                for (; line[n] == L'\\'; ++n) {
                }
                line += n - 1;
                if (line[1] == L'"' && n % 2 == 1) {
                    ++line;   // a quote of the argument's own
                }
            } else if (*line == L'"') {
                if (quoted && line[1] == L'"') {
                    ++line;
                } else {
                    quoted = !quoted;
                }
            } else {
                found = found || (!quoted && isWildcard(*line));
            }
        }
        wild.push_back(found);
    }
}

// The entries of the folder of `pattern` that its last part matches, in the folder's order of
// names; nothing when the pattern is not one to expand.
std::vector<std::filesystem::path> expand(const std::wstring& pattern)
{
    const std::size_t last = pattern.find_last_of(L"\\/:");
    const std::size_t nameStart = last == std::wstring::npos ? 0 : last + 1;
    if (std::any_of(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(nameStart), isWildcard) ||
        GetFileAttributesW(pattern.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return {};   // wildcards among the folders, or the name of a file as it is
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::vector<std::wstring> names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order of names Windows' own listings show, whatever order the file system gave them.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const int order = CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                               static_cast<int>(b.size()), TRUE);
        return order == CSTR_EQUAL ? a < b : order == CSTR_LESS_THAN;
    });
    std::vector<std::filesystem::path> matches;
    const std::wstring folder = pattern.substr(0, nameStart);
    for (const std::wstring& name : names) {
        matches.emplace_back(folder + name);
    }
    return matches;
}

} // namespace

std::vector<ProgramArgument> argumentsOf(const wchar_t* commandLine)
{
    std::vector<ProgramArgument> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(commandLine, &count);
    if (wide == nullptr) {
        return arguments;
    }
    // Should the two splits ever disagree, nothing is expanded: an argument is never taken for
    // another's pattern.
    const std::vector<bool> wild = unquotedWildcards(commandLine);
    const bool agreed = wild.size() + 1 == static_cast<std::size_t>(count);
    for (int i = 1; i < count; ++i) {
        // The text never fails: a name that is not valid UTF-16 is still reached by its path.
        ProgramArgument argument{.text = win32::wideToUtf8(wide[i]), .path = std::filesystem::path(wide[i])};
        if (agreed && wild[static_cast<std::size_t>(i - 1)]) {
            argument.matches = expand(wide[i]);
        }
        arguments.push_back(std::move(argument));
    }
    LocalFree(wide);
    return arguments;
}

} // namespace win32

std::vector<ProgramArgument> programArguments(int /*argc*/, char** /*argv*/)
{
    return win32::argumentsOf(GetCommandLineW());
}

} // namespace platform
