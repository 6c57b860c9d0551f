#pragma once
// A small tmpfs mounted on a folder for one test (Linux, as root; elsewhere it is never mounted), that can be made read-only, and
// that is unmounted when the object goes: also when the test fails half way, so that no mount is
// left behind for later tests (nor in the way of removing the test's folder).

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#ifdef __linux__
#include <sys/mount.h>
#endif

namespace testsupport {

class ScopedTmpfs {
public:
    // Mounts it on `at` (a folder that exists), the mount's top folder of mode 0700, of at most
    // `size` bytes ("4m": as tmpfs's size option reads it).
    explicit ScopedTmpfs(std::filesystem::path at, const std::string& size = "4m")
        : at_(std::move(at)), options_("size=" + size + ",mode=0700")
    {
#ifdef __linux__
        if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, options_.c_str()) == 0) {
            mounted_ = true;
        } else {
            error_ = std::strerror(errno);
        }
#else
        error_ = "a tmpfs is Linux's";
#endif
    }
    ~ScopedTmpfs()
    {
#ifdef __linux__
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
#endif
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    // Why it could not be mounted (it needs root).
    const std::string& error() const { return error_; }

    // From now on nothing on it can be written or removed; says whether it worked.
    bool makeReadOnly()
    {
#ifdef __linux__
        return mounted_ && ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options_.c_str()) == 0;
#else
        return false;
#endif
    }

    // Writable again; says whether it worked.
    bool makeWritable()
    {
#ifdef __linux__
        return mounted_ && ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT, options_.c_str()) == 0;
#else
        return false;
#endif
    }

private:
    std::filesystem::path at_;
    std::string options_;
    bool mounted_ = false;
    std::string error_;
};

} // namespace testsupport
