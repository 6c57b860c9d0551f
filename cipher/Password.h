#pragma once
// The password rule, kept once for the window program and brindlemox-cli: 3 to 24 characters,
// each one that Windows-1252 can hold, keyed as Windows-1252 bytes on every platform.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cipher {

inline constexpr std::size_t kShortestPassword = 3;
inline constexpr std::size_t kLongestPassword = 24;

enum class PasswordProblem {
    None,
    NotWindows1252,   // not valid UTF-8, or a character Windows-1252 cannot hold
    TooShort,
    TooLong,
};

// The typed password (UTF-8) as key bytes, or nothing with `problem` saying why. No copy of a
// refused password is left behind.
std::optional<std::string> passwordKeyBytes(std::string_view typed, PasswordProblem& problem);

// How a refused password is described to a person, e.g. "the password must have 3 to 24
// characters".
std::string describe(PasswordProblem problem);

// Overwrites a secret's bytes in a way the compiler may not drop, then empties the string.
void wipeSecret(std::string& secret) noexcept;

} // namespace cipher
