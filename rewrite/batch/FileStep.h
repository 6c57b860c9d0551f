#pragma once
// The step for one file of a batch, the one thing that varies between a run in place and a run
// into new files: the file rewritten with its own journal (TransformFile), or its result written
// under the name the file carries (transformInto). Either way the file is first checked against
// its stamp, and the outcome says what became of it in the batch's terms.

#include "rewrite/batch/Batch.h"
#include "rewrite/journal/SharedFlush.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rewrite::batch {

// The flushes of the folders that take results, shared by the files in flight that write into the
// same folder at the same time (a flush that begins after a name was given covers it).
class FolderFlushes {
public:
    void flush(const std::filesystem::path& folder);

private:
    struct Entry {
        std::shared_ptr<journal::SharedFlush> flush;
        std::size_t users = 0;
    };
    std::mutex lock_;
    std::map<std::filesystem::path, Entry> folders_;   // only while a flush of the folder is asked for
};

// What a file's step needs of the batch, besides the file.
struct StepContext {
    const BatchOptions& options;
    const std::vector<std::string>& passwords;
    std::shared_ptr<journal::JournalStore> journals;
    std::function<StopRequest()> stop;
    std::function<void(std::uint64_t done)> progress;
    std::function<void(const Notice&)> notice;   // empty: not told
    FolderFlushes& folderFlushes;
};

// Does `file` (the batch's `index`th) as it says, in place or into its new file, and tells how it
// ended. Never throws for what becomes of the file; an error of no known kind is the outcome's
// `unexpected`.
FileOutcome doFile(std::size_t index, const BatchFile& file, const StepContext& context);

} // namespace rewrite::batch
