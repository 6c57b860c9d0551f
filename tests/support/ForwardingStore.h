#pragma once
// A journal store that passes every call on to a real one underneath: a test derives from it and
// changes only the calls it is about. No Qt; the Windows build uses it too.

#include "rewrite/journal/JournalFolder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class ForwardingStore : public rewrite::journal::JournalStore {
public:
    explicit ForwardingStore(std::shared_ptr<rewrite::journal::JournalStore> real) : real_(std::move(real)) {}

    std::filesystem::path folder() const override { return real_->folder(); }
    std::unique_ptr<platform::RandomAccessFile> create(const std::string& name) override { return real_->create(name); }
    std::unique_ptr<platform::RandomAccessFile> open(const std::string& name) override { return real_->open(name); }
    std::unique_ptr<platform::RandomAccessFile> openForReading(const std::string& name) override
    {
        return real_->openForReading(name);
    }
    void rename(const std::string& from, const std::string& to) override { real_->rename(from, to); }
    void remove(const std::string& name) override { real_->remove(name); }
    void sync() override { real_->sync(); }
    std::vector<std::string> names() override { return real_->names(); }

protected:
    rewrite::journal::JournalStore& real() { return *real_; }

private:
    std::shared_ptr<rewrite::journal::JournalStore> real_;
};

// The journals of a folder, and `named` called as soon as one has its name: the moment between
// the rename that names a run's journal and whatever the run does next.
class RenameHookStore final : public ForwardingStore {
public:
    RenameHookStore(std::filesystem::path folder, std::function<void()> named)
        : ForwardingStore(rewrite::journal::folderStore(std::move(folder))), named_(std::move(named))
    {
    }
    void rename(const std::string& from, const std::string& to) override
    {
        ForwardingStore::rename(from, to);
        named_();
    }

private:
    std::function<void()> named_;
};

} // namespace testsupport
