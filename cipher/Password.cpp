#include "cipher/Password.h"

#include "cipher/Windows1252.h"

namespace cipher {

void wipeSecret(std::string& secret) noexcept
{
    // Stores through a volatile pointer are side effects the optimiser must keep, even though
    // the string is never read again.
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) {
        p[i] = 0;
    }
    secret.clear();
}

std::optional<std::string> passwordKeyBytes(std::string_view typed, PasswordProblem& problem)
{
    std::optional<std::string> bytes = utf8ToWindows1252(typed);
    if (!bytes) {
        problem = PasswordProblem::NotWindows1252;
        return std::nullopt;
    }
    // Windows-1252 has one byte per character, so the byte count is the character count.
    if (bytes->size() < kShortestPassword || bytes->size() > kLongestPassword) {
        problem = bytes->size() < kShortestPassword ? PasswordProblem::TooShort
                                                    : PasswordProblem::TooLong;
        wipeSecret(*bytes);
        return std::nullopt;
    }
    problem = PasswordProblem::None;
    return bytes;
}

std::string describe(PasswordProblem problem)
{
    switch (problem) {
    case PasswordProblem::None:
        return "the password can be used";
    case PasswordProblem::NotWindows1252:
        return "the password holds a character outside the Windows-1252 character set";
    case PasswordProblem::TooShort:
    case PasswordProblem::TooLong:
        break;
    }
    return "the password must have " + std::to_string(kShortestPassword) + " to " +
           std::to_string(kLongestPassword) + " characters";
}

} // namespace cipher
