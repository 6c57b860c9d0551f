// GetKeyValue against real registry values (Wine's registry in the cross build), written by
// RegistryFixture.cmake with Windows' own reg tool.

#include "shell/GetKeyValue.h"

#include "RegistryTestValues.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

using wintest::kHkeyCurrentUser;
using wintest::kTestKey;

// `ok` is what `GetKeyValue` returned, and `text` is what it left in the string it was given.
struct Read {
    bool ok;
    std::string text;
};

// Reads a value of the tests' key into a text that holds something beforehand.
Read read(const std::string& value, const std::string& key = kTestKey)
{
    // The seed is not empty, so a failed read that leaves the string untouched shows up as "left
    // over" instead of passing as empty.
    std::string text = "left over";
    const bool ok = GetKeyValue(kHkeyCurrentUser, key, value, text);
    return {ok, text};
}

std::string environment(const char* name)
{
    char buffer[32768] = {};
    // A missing variable returns 0, which gives an empty string that the `ASSERT_FALSE` below
    // turns into a failure.
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return std::string(buffer, length);
}

TEST(GetKeyValueWin32, ReadsStringsWithAndWithoutTheirTerminatingZero)
{
    // The value without its terminating zero is written here, before the reads; the other values
    // come from the registry fixture.
    ASSERT_TRUE(wintest::writeUnterminatedString("Unterminated"));
    const struct {
        const char* value;
        std::string text;
    } cases[] = {
        {"Terminated", "C:\\Tools"},
        {"Unterminated", "C:\\Tools"},
        {"Empty", ""},
        {"Chars1023", wintest::longText(1023)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Read result = read(c.value);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.text, c.text);
    }
}

TEST(GetKeyValueWin32, NumbersAndExpandableStringsBecomeText)
{
    // DWORD values come back as decimal text.
    const Read small = read("Small number");
    EXPECT_TRUE(small.ok);
    EXPECT_EQ(small.text, "261");   // 0x105
    const Read large = read("Large number");
    EXPECT_TRUE(large.ok);
    // 0x8A0B0C0D has its top bit set; read as signed it would print as a negative number, so
    // 2315979789 shows it is read unsigned.
    EXPECT_EQ(large.text, "2315979789");   // 0x8A0B0C0D

    const std::string systemRoot = environment("SystemRoot");
    ASSERT_FALSE(systemRoot.empty());
    const Read expandable = read("Expandable");
    EXPECT_TRUE(expandable.ok);
    // The expected text is this process's SystemRoot followed by "\\Tools", so the value comes
    // back expanded.
    EXPECT_EQ(expandable.text, systemRoot + "\\Tools");
}

TEST(GetKeyValueWin32, WhatCannotBeReadAsTextFailsWithAnEmptyText)
{
    const struct {
        const char* what;
        std::string key;
        const char* value;
    } cases[] = {
        {"1024 characters: 1025 bytes, more than the reader's 1024", kTestKey, "Chars1024"},
        {"binary value with no data", kTestKey, "No data"},
        {"missing value", kTestKey, "Missing"},
        {"missing key", std::string(kTestKey) + "\\Missing", "Terminated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read result = read(c.value, c.key);
        EXPECT_FALSE(result.ok);
        // Every failure, whatever its cause, empties the text instead of leaving "left over".
        EXPECT_EQ(result.text, "");
    }
}

} // namespace
