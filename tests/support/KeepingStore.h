#pragma once
// The journals of a folder, none of which can be removed: a run that ends leaves its journal with
// its end recorded, as a power cut right after that record leaves it. No Qt.

#include "platform/FileAccess.h"
#include "rewrite/JournalFolder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class KeepingStore final : public rewrite::journal::JournalStore {
public:
    explicit KeepingStore(std::filesystem::path folder) : inner_(rewrite::journal::folderStore(std::move(folder))) {}
    std::filesystem::path folder() const override { return inner_->folder(); }
    std::unique_ptr<platform::RandomAccessFile> create(const std::string& name) override { return inner_->create(name); }
    std::unique_ptr<platform::RandomAccessFile> open(const std::string& name) override { return inner_->open(name); }
    std::unique_ptr<platform::RandomAccessFile> openForReading(const std::string& name) override
    {
        return inner_->openForReading(name);
    }
    void rename(const std::string& from, const std::string& to) override { inner_->rename(from, to); }
    void remove(const std::string& name) override
    {
        if (name.ends_with(".journal")) {
            throw platform::FileError("Operation not permitted");
        }
        inner_->remove(name);
    }
    void sync() override { inner_->sync(); }
    std::vector<std::string> names() override { return inner_->names(); }

private:
    std::shared_ptr<rewrite::journal::JournalStore> inner_;
};

} // namespace testsupport
