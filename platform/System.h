#pragma once
// Which family of systems the program runs on. What differs in behaviour lives in the backends;
// this is for what differs in the words a program says and the conventions its users expect (how
// a console program is asked for help, how a run is stopped, where state is kept).

namespace platform {

enum class SystemFamily { Posix, Windows };

SystemFamily systemFamily() noexcept;

} // namespace platform
