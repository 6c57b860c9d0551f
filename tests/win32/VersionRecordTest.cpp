// The resources of brindlemox-cli.exe and the window program brindlemox.exe (where the build has
// it), read back the way Windows reads them: the version record (Explorer's Properties, Task
// Manager), the icon (Explorer, the Start menu, the taskbar) and the application manifest.

#include "WinTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Program {
    const wchar_t* file;
    const char* testName;
    // The entries that differ from one program to the other.
    const wchar_t* fileDescription;
    const wchar_t* internalName;
    const wchar_t* originalFilename;
};

// Failures name the program file.
void PrintTo(const Program& program, std::ostream* out)
{
    *out << std::filesystem::path(program.file).string();
}

const Program kWindowProgram{L"brindlemox.exe", "brindlemox", L"Brindlemox Encode Files", L"Brindlemox",
                             L"Brindlemox.exe"};
const Program kCli{L"brindlemox-cli.exe", "brindlemox_cli", L"Brindlemox command-line file encoder",
                   L"brindlemox-cli", L"brindlemox-cli.exe"};

// The bytes of a resource of a loaded module; empty when there is none.
std::string_view resourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    const HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) {
        return {};
    }
    const HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    return data ? std::string_view(static_cast<const char*>(data), SizeofResource(module, found))
                : std::string_view();
}

// The first icon group of a module, by its name or number.
LPCWSTR firstIconGroup(HMODULE module)
{
    static std::wstring name;   // the group's name, when it has one
    LPCWSTR first = nullptr;
    EnumResourceNamesW(
        module, RT_GROUP_ICON,
        [](HMODULE, LPCWSTR, LPWSTR found, LONG_PTR first) -> BOOL {
            if (IS_INTRESOURCE(found)) {
                *reinterpret_cast<LPCWSTR*>(first) = found;
            } else {
                name = found;
                *reinterpret_cast<LPCWSTR*>(first) = name.c_str();
            }
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&first));
    return first;
}

#pragma pack(push, 2)
// An icon group as a resource (GRPICONDIR and its entries): the images of one icon.
struct GroupEntry {
    BYTE width;        // 0 is 256
    BYTE height;
    BYTE colourCount;  // 0 for 256 colours or more
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;           // the RT_ICON resource that holds the image
};
#pragma pack(pop)

class VersionRecord : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override
    {
        program_ = wintest::programFolder() / GetParam().file;
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(program_.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version record in " << program_.string();
        record_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(program_.c_str(), 0, size, record_.data()));
        module_ = LoadLibraryExW(program_.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }

    // One entry of the string table for US English, Unicode; "<missing>" when there is none.
    std::wstring text(const std::wstring& name)
    {
        const std::wstring where = L"\\StringFileInfo\\040904B0\\" + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(record_.data(), where.c_str(), reinterpret_cast<void**>(&value),
                            &length) ||
            value == nullptr) {
            return L"<missing>";
        }
        std::wstring result(value, length);
        while (!result.empty() && result.back() == L'\0') {
            result.pop_back();
        }
        return result;
    }

    std::filesystem::path program_;
    std::vector<unsigned char> record_;
    HMODULE module_ = nullptr;
};

TEST_P(VersionRecord, CarriesTheProductsTextsAndItsOwnName)
{
    const Program& program = GetParam();
    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } expected[] = {
        {L"FileVersion", L"1.00"},
        {L"ProductVersion", L"1.00"},
        {L"ProductName", L"BRINDLEMOX"},
        {L"FileDescription", program.fileDescription},
        {L"InternalName", program.internalName},
        {L"OriginalFilename", program.originalFilename},
        {L"Comments", L"This software is still in BETA"},
    };
    for (const auto& entry : expected) {
        SCOPED_TRACE(std::filesystem::path(entry.name).string());
        EXPECT_EQ(text(entry.name), entry.value);
    }
    // The maker's entries: present, their wording is the maker's.
    for (const wchar_t* name : {L"CompanyName", L"LegalCopyright", L"LegalTrademarks"}) {
        SCOPED_TRACE(std::filesystem::path(name).string());
        const std::wstring value = text(name);
        EXPECT_NE(value, L"<missing>");
        EXPECT_FALSE(value.empty());
    }
}

TEST_P(VersionRecord, IsInUsEnglishWithTheUnicodeCodePage)
{
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(record_.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translations), &length));
    ASSERT_GE(length, sizeof(Translation));
    EXPECT_EQ(translations[0].language, 0x0409);   // US English
    EXPECT_EQ(translations[0].codePage, 1200);     // Unicode (UTF-16)

    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(record_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), 1);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), 0);
    EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), 1);
}

// The program file's icon: the main window's own 32 x 32 image of 16 colours, as it stands in
// shell/resources/Brindlemox.ico, and beside it every size that Windows asks for at the usual
// scales, 16 to 256 pixels, the largest PNG-compressed.
TEST_P(VersionRecord, TheIconHasTheWindowsImageAndEverySizeFrom16To256)
{
    const LPCWSTR group = firstIconGroup(module_);
    ASSERT_NE(group, nullptr) << "no icon";
    const std::string_view directory = resourceBytes(module_, group, RT_GROUP_ICON);
    ASSERT_GE(directory.size(), 6u);
    WORD count = 0;
    std::memcpy(&count, directory.data() + 4, sizeof count);
    ASSERT_EQ(directory.size(), 6u + count * sizeof(GroupEntry));

    // The main window's icon file, as the test program carries it (ExpectedArt.rc): one image.
    const std::string_view windowIcon = resourceBytes(GetModuleHandleW(nullptr), L"WINDOW_ICON", RT_RCDATA);
    ASSERT_GT(windowIcon.size(), 22u);
    DWORD windowImageBytes = 0;
    DWORD windowImageOffset = 0;
    std::memcpy(&windowImageBytes, windowIcon.data() + 6 + 8, 4);
    std::memcpy(&windowImageOffset, windowIcon.data() + 6 + 12, 4);
    const std::string_view windowImage = windowIcon.substr(windowImageOffset, windowImageBytes);

    std::map<int, GroupEntry> bySize;
    for (WORD i = 0; i < count; ++i) {
        GroupEntry entry;
        std::memcpy(&entry, directory.data() + 6 + i * sizeof(GroupEntry), sizeof entry);
        const int size = entry.width == 0 ? 256 : entry.width;
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_TRUE(bySize.emplace(size, entry).second) << "two images of " << size << " pixels";
    }
    std::vector<int> sizes;
    for (const auto& [size, entry] : bySize) {
        sizes.push_back(size);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));

    for (const auto& [size, entry] : bySize) {
        SCOPED_TRACE(std::to_string(size) + " pixels");
        const std::string_view image = resourceBytes(module_, MAKEINTRESOURCEW(entry.id), RT_ICON);
        ASSERT_EQ(image.size(), entry.bytes);
        if (size == 32) {
            EXPECT_EQ(entry.bitCount, 4);
            EXPECT_EQ(entry.colourCount, 16);
            EXPECT_TRUE(image == windowImage) << "not the main window's icon";
        } else if (size == 256) {
            EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
        } else {
            EXPECT_EQ(entry.bitCount, 32);
            BITMAPINFOHEADER header;
            ASSERT_GE(image.size(), sizeof header);
            std::memcpy(&header, image.data(), sizeof header);
            EXPECT_EQ(header.biWidth, size);
            EXPECT_EQ(header.biHeight, 2 * size);   // the colours and the mask
            EXPECT_EQ(header.biBitCount, 32);
        }
    }

    // And Windows loads each size from it, the PNG one included.
    for (const int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(std::to_string(size) + " pixels, loaded");
        const auto icon = static_cast<HICON>(LoadImageW(module_, group, IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

// The application manifest: Windows 10 and 11 as the systems it is written for, drawn for each
// screen's scale, started with the rights of the person who starts it. Windows reads it as an
// activation context when the program starts; one it cannot read stops the program from starting.
TEST_P(VersionRecord, CarriesAManifestThatWindowsReads)
{
    const std::string manifest(resourceBytes(module_, MAKEINTRESOURCEW(1), RT_MANIFEST));
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    const auto says = [&](const char* text) { return manifest.find(text) != std::string::npos; };
    EXPECT_TRUE(says(R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"));
    EXPECT_TRUE(says(R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)"));   // 10 and 11
    EXPECT_TRUE(says(">PerMonitorV2</dpiAwareness>"));
    EXPECT_TRUE(says(">true/pm</dpiAware>"));
    EXPECT_TRUE(says(R"(processorArchitecture="amd64")"));
    EXPECT_TRUE(says(R"(version="1.0.0.0")"));

    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = program_.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    const HANDLE activation = CreateActCtxW(&context);
    EXPECT_NE(activation, INVALID_HANDLE_VALUE) << "Windows cannot read the manifest: " << GetLastError();
    if (activation != INVALID_HANDLE_VALUE) {
        ReleaseActCtx(activation);
    }
}

#ifdef BRINDLEMOX_WINDOW_PROGRAM
const Program kPrograms[] = {kCli, kWindowProgram};
#else
const Program kPrograms[] = {kCli};
#endif
INSTANTIATE_TEST_SUITE_P(Programs, VersionRecord, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.testName);
                         });

} // namespace
