// GetKeyValue over the in-memory registry: every kind of value the reader can meet.

#include "shell/GetKeyValue.h"
#include "tests/support/Environment.h"
#include "tests/support/InMemoryRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using platform::kHkeyLocalMachine;
using std::string_literals::operator""s;

// Every case reads from this one key below HKEY_LOCAL_MACHINE.
constexpr const char* kKey = "SOFTWARE\\Brindlemox Test";

// One stored value: its registry type, its raw data bytes, and what GetKeyValue must return and
// leave in its text argument.
struct ValueCase {
    const char* what;
    std::uint32_t type;
    std::string data;
    bool result;
    std::string text;
};

TEST(GetKeyValue, ReadsEachKindOfValue)
{
    // 1023 characters plus a terminating zero make 1024 bytes, the longest string that still
    // reads; one more byte makes the read fail.
    const std::string longest(1023, 'x');
    // The s suffix keeps embedded zeros in the data; a plain literal would end the string at its
    // first zero. A number is read low byte first: 0x05 + 0x01 × 256 = 261.
    const ValueCase cases[] = {
        {"string with its terminating zero", platform::kRegSz, "C:\\Tools\0"s, true, "C:\\Tools"},
        {"string without a terminating zero", platform::kRegSz, "C:\\Tools", true, "C:\\Tools"},
        {"string of 1024 bytes", platform::kRegSz, longest + '\0', true, longest},
        {"string of 1025 bytes", platform::kRegSz, longest + "y\0"s, false, ""},
        {"empty string", platform::kRegSz, "\0"s, true, ""},
        {"no data bytes", platform::kRegSz, "", true, ""},
        {"a zero inside is kept", platform::kRegSz, "a\0b\0"s, true, "a\0b"s},
        {"number 0x0105", platform::kRegDword, "\x05\x01\x00\x00"s, true, "261"},
        {"number 0xFFFFFFFF", platform::kRegDword, "\xFF\xFF\xFF\xFF", true, "4294967295"},
        {"number 0", platform::kRegDword, "\0\0\0\0"s, true, "0"},
        {"number longer than four bytes", platform::kRegDword, "\1\0\0\0\0"s, false, ""},
        {"expandable string", platform::kRegExpandSz, "%BRINDLEMOX_GKV_DIR%\\bin\0"s, true,
         "C:\\Brindle\\bin"},
        {"expandable string, variable not set", platform::kRegExpandSz,
         "%BRINDLEMOX_GKV_UNSET%\\bin\0"s, true, "%BRINDLEMOX_GKV_UNSET%\\bin"},
        {"binary data", platform::kRegBinary, "\x01\x02", false, ""},
        {"string list", platform::kRegMultiSz, "a\0b\0\0"s, false, ""},
    };
    // The expandable case expands this variable into C:\Brindle\bin, while the cleared one is left
    // in the text as written.
    testsupport::setEnvironment("BRINDLEMOX_GKV_DIR", "C:\\Brindle");
    testsupport::clearEnvironment("BRINDLEMOX_GKV_UNSET");

    // A fresh registry for each case, so the open and close counts below belong to this one read.
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InMemoryRegistry registry;
        registry.setValue(kHkeyLocalMachine, kKey, "Value", c.type, c.data);
        // Filled beforehand to show that success replaces the text and failure empties it.
        std::string text = "left over from before";

        EXPECT_EQ(GetKeyValue(kHkeyLocalMachine, kKey, "Value", text, registry), c.result);
        EXPECT_EQ(text, c.text);
        // Exactly one open, asking only for read access, and the handle closed again whether the
        // read succeeded or failed.
        ASSERT_EQ(registry.opens.size(), 1u);
        EXPECT_EQ(registry.opens[0].access, platform::kKeyRead);
        EXPECT_EQ(registry.openHandles(), 0) << "the key was left open";
    }
}

TEST(GetKeyValue, KeyAndValueNamesAreNotCaseSensitive)
{
    testsupport::InMemoryRegistry registry;
    registry.setString(kHkeyLocalMachine, kKey, "Path", "C:\\Viewer.exe");
    std::string text;
    EXPECT_TRUE(GetKeyValue(kHkeyLocalMachine, "software\\BRINDLEMOX TEST", "PATH", text, registry));
    EXPECT_EQ(text, "C:\\Viewer.exe");
}

// The key allows reading only, so the read succeeds as long as GetKeyValue asks for nothing beyond
// kKeyRead.
TEST(GetKeyValue, ReadsAKeyThatOnlyAllowsReading)
{
    testsupport::InMemoryRegistry registry;
    registry.setString(kHkeyLocalMachine, kKey, "Value", "readable");
    registry.restrictKey(kHkeyLocalMachine, kKey, platform::kKeyRead);
    std::string text;
    EXPECT_TRUE(GetKeyValue(kHkeyLocalMachine, kKey, "Value", text, registry));
    EXPECT_EQ(text, "readable");
}

TEST(GetKeyValue, FailsWithAnEmptyTextWhenTheKeyOrValueCannotBeRead)
{
    struct Case {
        const char* what;
        const char* key;
        const char* value;
        std::uint32_t allowed;
        // A key that denies reading or is missing is never opened; a missing value means the key
        // was opened, so it is closed once.
        int closes;   // a key that was never opened is not closed
    };
    // An allowed mask of 0 denies everything; 0xFFFFFFFF allows every access.
    const Case cases[] = {
        {"key denies reading", kKey, "Value", 0, 0},
        {"key missing", "SOFTWARE\\Nowhere", "Value", 0xFFFFFFFFu, 0},
        {"value missing", kKey, "Other", 0xFFFFFFFFu, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InMemoryRegistry registry;
        registry.setString(kHkeyLocalMachine, kKey, "Value", "secret");
        // The restriction always lands on kKey, even in the case that reads a different, missing
        // key.
        registry.restrictKey(kHkeyLocalMachine, kKey, c.allowed);
        std::string text = "left over from before";

        EXPECT_FALSE(GetKeyValue(kHkeyLocalMachine, c.key, c.value, text, registry));
        EXPECT_EQ(text, "");
        EXPECT_EQ(registry.closes, c.closes);
        EXPECT_EQ(registry.openHandles(), 0);
    }
}

} // namespace
