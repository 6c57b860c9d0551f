#pragma once
// What the backends of InterruptCounter share: the requests counted so far. Internal to platform/.

namespace platform::interrupts {

// Counts one request, `signal` being its signal number. Safe in a signal handler.
void record(int signal) noexcept;

// Forgets the requests counted so far.
void reset() noexcept;

} // namespace platform::interrupts
