#pragma once
// The system's failures as FileError, and the retry of a call that a signal cut short. Internal to
// the posix backends.

#include <cerrno>
#include <cstddef>

namespace platform::posix {

// Throws FileError with the system's own text for `error` (an errno value). For a failed write,
// `bytesDone` says how many bytes reached the file first.
[[noreturn]] void throwErrno(int error, std::size_t bytesDone = 0);

// Makes `call` - a system call that fails with -1 and errno - again for as long as a signal
// interrupts it (EINTR), and returns its last result. A handler installed with SA_RESTART
// restarts most calls by itself, but not all (fcntl's locks, waitpid, open of a FIFO), and not
// those of a handler installed without it.
template <class Call>
auto retryInterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) {
            return result;
        }
    }
}

} // namespace platform::posix
