#pragma once
// The journals of a folder, none of which can be removed: a run that ends leaves its journal with
// its end recorded, as a power cut right after that record leaves it. No Qt.

#include "platform/FileAccess.h"
#include "tests/support/ForwardingStore.h"

#include <filesystem>
#include <string>

namespace testsupport {

class KeepingStore final : public ForwardingStore {
public:
    explicit KeepingStore(std::filesystem::path folder)
        : ForwardingStore(rewrite::journal::folderStore(std::move(folder)))
    {
    }
    void remove(const std::string& name) override
    {
        if (name.ends_with(".journal")) {
            throw platform::FileError("Operation not permitted");
        }
        ForwardingStore::remove(name);
    }
};

} // namespace testsupport
