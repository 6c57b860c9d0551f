#pragma once
// Two byte strings compared for a GoogleTest assertion that says where they part, for readable
// failures on large files.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace testsupport {

inline ::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "length " << actual.size() << ", expected " << expected.size();
    }
    const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (a == actual.end()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "first different byte at offset " << (a - actual.begin());
}

} // namespace testsupport
