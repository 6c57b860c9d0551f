#include "rewrite/journal/JournalFolder.h"

#include "platform/StateFolder.h"
#include "rewrite/journal/SharedFlush.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <system_error>

namespace rewrite::journal {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = ".journal";
// A journal being made, before it has its name.
constexpr const char* kDraftSuffix = ".new";

// Journals in a folder of the user's own. A journal, or what is in its place, is used only when
// no one else could have put it there or changed it (platform::checkPrivateFolder,
// platform::openPrivateForUpdate); otherwise it is reported as unsafe.
//
// One store serves a run, or every run of a batch at once (from several threads). The folder is
// checked at every step; the folders above it once, when the store first looks (only the user or
// root could make them unsafe after that). Flushes of the folder asked for at the same time share
// one (SharedFlush).
class FolderStore final : public JournalStore {
public:
    explicit FolderStore(fs::path folder) : folder_(std::move(folder)) {}

    fs::path folder() const override { return folder_; }

    std::unique_ptr<platform::RandomAccessFile> create(const std::string& name) override
    {
        platform::createPrivateFolder(folder_);
        checkFolder();
        return platform::createNewForUpdate(folder_ / name);
    }

    std::unique_ptr<platform::RandomAccessFile> open(const std::string& name) override
    {
        if (!entryType(name)) {
            return nullptr;
        }
        return platform::openPrivateForUpdate(folder_ / name);
    }

    // Only to read what a run in progress is on: the same checks of the folder, and only a regular
    // file, not followed if it is a link (anything else is not opened at all).
    std::unique_ptr<platform::RandomAccessFile> openForReading(const std::string& name) override
    {
        const std::optional<fs::file_type> type = entryType(name);
        if (type != fs::file_type::regular) {
            return nullptr;
        }
        return platform::openExistingForReading(folder_ / name);
    }

    void rename(const std::string& from, const std::string& to) override
    {
        checkFolder();
        std::error_code ec;
        fs::rename(folder_ / from, folder_ / to, ec);
        if (ec) {
            throw platform::FileError(ec.message());
        }
    }

    // Removes the name alone, whatever it names, without opening it: a journal that cannot be
    // trusted goes the same way as any other. Only in a folder of the user's own.
    void remove(const std::string& name) override
    {
        if (!entryType(name)) {
            return;
        }
        std::error_code ec;
        fs::remove(folder_ / name, ec);
        if (ec) {
            throw platform::FileError(ec.message());
        }
    }

    void sync() override { folderFlush_.flush(); }

    std::vector<std::string> names() override
    {
        std::vector<std::string> found;
        std::error_code ec;
        fs::directory_iterator it(folder_, ec);
        std::error_code looked;
        if (ec && fs::status(folder_, looked).type() == fs::file_type::not_found) {
            return found;   // no folder, no journals
        }
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (p.extension() == kSuffix) {
                const std::u8string name = p.filename().u8string();
                found.emplace_back(name.begin(), name.end());
            }
        }
        if (ec) {
            cannotLook(ec);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    // What the name is, without opening it or following a link: nothing when there is nothing by
    // that name (or no folder yet); otherwise only once the folder is found to be the user's alone.
    std::optional<fs::file_type> entryType(const std::string& name) const
    {
        std::error_code ec;
        const fs::file_status entry = fs::symlink_status(folder_ / name, ec);
        if (entry.type() == fs::file_type::not_found) {
            return std::nullopt;
        }
        if (ec) {
            cannotLook(ec);
        }
        checkFolder();
        return entry.type();
    }

    // platform::checkPrivateFolder, the folders above only until they have passed once.
    void checkFolder() const
    {
        if (foldersAboveChecked_) {
            platform::checkPrivateFolderItself(folder_);
            return;
        }
        platform::checkPrivateFolder(folder_);
        foldersAboveChecked_ = true;
    }

    // The folder cannot be looked into, for the system's `error`; where it is not the user's, that
    // is said too (a folder a run with sudo made, say).
    [[noreturn]] void cannotLook(const std::error_code& error) const
    {
        std::string reason = error.message();
        if (error == std::errc::permission_denied) {
            try {
                platform::checkPrivateFolder(folder_);
            } catch (const platform::FileError& e) {
                if (e.unsafe()) {
                    // "\"FOLDER\" belongs to another user (uid 0)": the folder is named already.
                    std::string why = e.what();
                    const std::u8string folder = folder_.u8string();
                    const std::string named = "\"" + std::string(folder.begin(), folder.end()) + "\" ";
                    if (why.starts_with(named)) {
                        why = "it " + why.substr(named.size());
                    }
                    reason += ": " + why;
                }
            }
        }
        throw FolderUnreadable(reason);
    }

    fs::path folder_;
    mutable std::atomic<bool> foldersAboveChecked_ = false;

    SharedFlush folderFlush_{[this] { platform::syncFolder(folder_); }};
};

std::string hex(std::uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

std::shared_ptr<JournalStore> folderStore(std::filesystem::path folder)
{
    return std::make_shared<FolderStore>(std::move(folder));
}

std::string journalName(const platform::FileIdentity& identity)
{
    return hex(identity.device) + "-" + hex(identity.index) + kSuffix;
}

std::string draftName(const std::string& name)
{
    return name + kDraftSuffix;
}

bool isDraftName(const std::string& name)
{
    return name.ends_with(kDraftSuffix);
}

std::string recordedPath(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::u8string name = fs::absolute(path, ec).lexically_normal().u8string();
    return std::string(name.begin(), name.end());
}

bool samePath(const std::string& recorded, const std::filesystem::path& path)
{
    if (recorded == recordedPath(path)) {
        return true;
    }
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(fs::path(std::u8string(recorded.begin(), recorded.end())), ec);
    if (ec) {
        return false;
    }
    const fs::path b = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return !ec && a == b;
}

} // namespace rewrite::journal
