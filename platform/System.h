#pragma once
// Which family of systems the program runs on. What differs in behaviour lives in the backends;
// this is for what differs in the words a program says and the conventions its users expect (how
// a console program is asked for help, how a run is stopped, where state is kept).

#include <cstdint>

namespace platform {

enum class SystemFamily { Posix, Windows };

SystemFamily systemFamily() noexcept;

// This process's id.
std::uint64_t processId() noexcept;
// Whether a process with id `id` is running (also one of another user's). A process that has
// ended may have its id given to another one later: a running process does not prove that the
// one that had the id still runs, but none running proves that it has ended.
bool processRunning(std::uint64_t id) noexcept;

} // namespace platform
