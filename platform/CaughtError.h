#pragma once
// What an error caught at the top of a program was, in words that need no memory to say.

#include <exception>
#include <new>

namespace platform {

// Within a catch block: what was caught, as a fixed text ("lack of memory", "of an unknown kind")
// or the exception's own what(), which lives as long as the catch block.
inline const char* caughtErrorText() noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "lack of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "of an unknown kind";
    }
}

} // namespace platform
