#pragma once
// The one shape of every test hook in the program: a stand-in for one outside effect (a box shown,
// a sound, a program started). While a hook is empty the real thing happens. Tests put a hook in
// place with ScopedTestHook, which restores what was there before when it goes.

#include <functional>
#include <utility>

namespace toolkit {

template <typename Signature>
class TestHook {
public:
    using Function = std::function<Signature>;

    explicit operator bool() const { return static_cast<bool>(function_); }

    template <typename... Args>
    decltype(auto) operator()(Args&&... args) const
    {
        return function_(std::forward<Args>(args)...);
    }

    // Puts `function` in place (empty: none) and gives back the one it replaces.
    Function exchange(Function function) { return std::exchange(function_, std::move(function)); }

private:
    Function function_;
};

// A hook in place for the lifetime of this object.
template <typename Signature>
class ScopedTestHook {
public:
    ScopedTestHook(TestHook<Signature>& hook, typename TestHook<Signature>::Function function)
        : hook_(hook), previous_(hook.exchange(std::move(function)))
    {
    }
    ~ScopedTestHook() { hook_.exchange(std::move(previous_)); }
    ScopedTestHook(const ScopedTestHook&) = delete;
    ScopedTestHook& operator=(const ScopedTestHook&) = delete;

private:
    TestHook<Signature>& hook_;
    typename TestHook<Signature>::Function previous_;
};

template <typename Signature, typename Function>
ScopedTestHook(TestHook<Signature>&, Function) -> ScopedTestHook<Signature>;

} // namespace toolkit
