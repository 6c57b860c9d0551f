// The version records of brindlemox-cli.exe and the window program brindlemox.exe (where the build
// has it), read back the way Windows Explorer reads them.

#include "WinTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

class VersionRecord : public ::testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override
    {
        program_ = wintest::programFolder() / GetParam();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(program_.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version record in " << program_.string();
        record_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(program_.c_str(), 0, size, record_.data()));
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
};

TEST_P(VersionRecord, CarriesTheProductsTexts)
{
    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } expected[] = {
        {L"FileVersion", L"1.00"},
        {L"ProductVersion", L"1.00"},
        {L"ProductName", L"BRINDLEMOX"},
        {L"FileDescription", L"Brindlemox Encode Files"},
        {L"InternalName", L"Brindlemox"},
        {L"OriginalFilename", L"Brindlemox.exe"},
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

TEST_P(VersionRecord, TheProgramFileHasAnIcon)
{
    const HMODULE module = LoadLibraryExW(program_.c_str(), nullptr,
                                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    bool found = false;
    EnumResourceNamesW(
        module, RT_GROUP_ICON,
        [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR found) -> BOOL {
            *reinterpret_cast<bool*>(found) = true;
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&found));
    FreeLibrary(module);
    EXPECT_TRUE(found);
}

#ifdef BRINDLEMOX_WINDOW_PROGRAM
const wchar_t* const kPrograms[] = {L"brindlemox-cli.exe", L"brindlemox.exe"};
#else
const wchar_t* const kPrograms[] = {L"brindlemox-cli.exe"};
#endif
INSTANTIATE_TEST_SUITE_P(Programs, VersionRecord, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             return std::wstring(info.param) == L"brindlemox.exe" ? std::string("brindlemox")
                                                                                 : std::string("brindlemox_cli");
                         });

} // namespace
