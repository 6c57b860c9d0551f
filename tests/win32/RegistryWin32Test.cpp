// The registry calls on the real Windows registry (Wine's in the cross build). The values come
// from RegistryFixture.cmake, written with Windows' own reg tool.

#include "platform/Registry.h"

#include "RegistryTestValues.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

using namespace platform;
using wintest::kHkeyCurrentUser;
using wintest::kTestKey;

// Opens the fixture's key once per test and closes it afterwards; opened_ stays false when the
// open fails, so TearDown never closes a key it does not have.
class RegistryWin32 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp stops the test body from running, so the queries below always
        // have an open key.
        ASSERT_EQ(registry_.openKey(kHkeyCurrentUser, kTestKey, kKeyRead, key_), kErrorSuccess)
            << "the registry fixture has not run";
        opened_ = true;
    }
    void TearDown() override
    {
        if (opened_) {
            EXPECT_EQ(registry_.closeKey(key_), kErrorSuccess);
        }
    }

    // The status, type and size as queryValue hands them back; bytes is filled only on success.
    struct Value {
        long status;
        std::uint32_t type;
        std::uint32_t size;
        std::string bytes;
    };
    // size goes in as the buffer's capacity and comes back as the bytes written, or as the bytes
    // needed when the value does not fit; only on success is the buffer cut to that size.
    Value query(const std::string& name, std::uint32_t capacity = 1024)
    {
        std::string buffer(capacity, '\0');
        Value value{};
        value.size = capacity;
        value.status = registry_.queryValue(
            key_, name, value.type, reinterpret_cast<unsigned char*>(buffer.data()), value.size);
        if (value.status == kErrorSuccess) {
            value.bytes = buffer.substr(0, value.size);
        }
        return value;
    }

    // Every query in the fixture goes through the one object hostRegistry() returns.
    Registry& registry_ = hostRegistry();
    RegistryKey key_ = 0;
    bool opened_ = false;
};

TEST_F(RegistryWin32, ReadsStringsAsStoredInTheAnsiCodePage)
{
    const Value terminated = query("Terminated");
    EXPECT_EQ(terminated.status, kErrorSuccess);
    EXPECT_EQ(terminated.type, kRegSz);
    // The reg tool stores the terminating zero, so eight characters come back as nine bytes.
    EXPECT_EQ(terminated.bytes, std::string("C:\\Tools\0", 9));

    ASSERT_TRUE(wintest::writeUnterminatedString("Unterminated"));
    const Value unterminated = query("Unterminated");
    EXPECT_EQ(unterminated.status, kErrorSuccess);
    EXPECT_EQ(unterminated.type, kRegSz);
    // Written with no zero, the value comes back as its eight bytes, with nothing added.
    EXPECT_EQ(unterminated.bytes, "C:\\Tools");

    const Value empty = query("Empty");
    EXPECT_EQ(empty.status, kErrorSuccess);
    // An empty string is kept as its terminating zero alone: one byte.
    EXPECT_EQ(empty.bytes, std::string(1, '\0'));
}

TEST_F(RegistryWin32, AValueLargerThanTheBufferReportsMoreDataAndItsSize)
{
    const Value fits = query("Chars1023");
    EXPECT_EQ(fits.status, kErrorSuccess);
    // 1023 characters plus the zero make 1024 bytes, which exactly fills the default buffer.
    EXPECT_EQ(fits.bytes, wintest::longText(1023) + '\0');

    const Value tooLong = query("Chars1024");
    EXPECT_EQ(tooLong.status, kErrorMoreData);
    // 1024 characters plus the zero need 1025 bytes, one more than the buffer holds, and that need
    // is what size reports.
    EXPECT_EQ(tooLong.size, 1025u);
}

TEST_F(RegistryWin32, ReportsOtherTypesWithTheirBytes)
{
    const Value small = query("Small number");
    EXPECT_EQ(small.status, kErrorSuccess);
    EXPECT_EQ(small.type, kRegDword);
    // A number comes back as its four raw bytes, lowest byte first.
    EXPECT_EQ(small.bytes, std::string("\x05\x01\x00\x00", 4)) << "little-endian";

    const Value expandable = query("Expandable");
    EXPECT_EQ(expandable.type, kRegExpandSz);
    EXPECT_EQ(expandable.bytes, std::string("%SystemRoot%\\Tools\0", 19));

    const Value noData = query("No data");
    EXPECT_EQ(noData.status, kErrorSuccess);
    EXPECT_EQ(noData.type, kRegBinary);
    // A binary value with no data succeeds with a size of 0.
    EXPECT_EQ(noData.size, 0u);
}

TEST_F(RegistryWin32, AMissingValueIsFileNotFound)
{
    EXPECT_EQ(query("Missing").status, kErrorFileNotFound);
}

TEST(RegistryWin32Keys, MissingKeysFailAndTheMachineRootOpens)
{
    Registry& registry = hostRegistry();
    RegistryKey key = 0;
    // The parent key exists, but a missing subkey gives file not found.
    EXPECT_EQ(registry.openKey(kHkeyCurrentUser, std::string(kTestKey) + "\\Missing", kKeyRead, key),
              kErrorFileNotFound);
    // The root the program reads from: HKEY_LOCAL_MACHINE, given as its 32-bit value.
    ASSERT_EQ(registry.openKey(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                               kKeyRead, key),
              kErrorSuccess);
    std::uint32_t type = 0;
    // A plain 256-byte buffer, because this test has no fixture and no query helper.
    unsigned char data[256] = {};
    std::uint32_t size = sizeof data;
    EXPECT_EQ(registry.queryValue(key, "CurrentVersion", type, data, size), kErrorSuccess);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(registry.closeKey(key), kErrorSuccess);
}

TEST(RegistryWin32Environment, ExpandsReferencesAndKeepsUnknownOnes)
{
    // Set in this process's own environment, so the expansion sees the value.
    ASSERT_TRUE(SetEnvironmentVariableA("BRINDLEMOX_TEST_FOLDER", "C:\\Some Folder"));
    EXPECT_EQ(platform::expandEnvironmentReferences("%BRINDLEMOX_TEST_FOLDER%\\MSINFO32.EXE"),
              "C:\\Some Folder\\MSINFO32.EXE");
    EXPECT_EQ(platform::expandEnvironmentReferences("%brindlemox_test_folder%"), "C:\\Some Folder")
        << "names are not case-sensitive";
    EXPECT_EQ(platform::expandEnvironmentReferences("%BRINDLEMOX_NOT_SET%\\x"),
              "%BRINDLEMOX_NOT_SET%\\x");
    EXPECT_EQ(platform::expandEnvironmentReferences("no references"), "no references");
    EXPECT_EQ(platform::expandEnvironmentReferences(""), "");
    const std::string longValue(5000, 'v');
    ASSERT_TRUE(SetEnvironmentVariableA("BRINDLEMOX_TEST_LONG", longValue.c_str()));
    // At 5000 characters, the expansion must come back whole, with the text around it kept.
    EXPECT_EQ(platform::expandEnvironmentReferences("<%BRINDLEMOX_TEST_LONG%>"),
              "<" + longValue + ">");
}

} // namespace
