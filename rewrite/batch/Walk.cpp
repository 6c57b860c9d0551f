#include "rewrite/batch/Walk.h"

#include "platform/StateFolder.h"

#include <algorithm>
#include <deque>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace rewrite::batch {

namespace {

namespace fs = std::filesystem;

struct IdentityHash {
    std::size_t operator()(const platform::FileIdentity& identity) const noexcept
    {
        return std::hash<std::uint64_t>{}(identity.device * 0x9e3779b97f4a7c15ull ^ identity.index);
    }
};

FileStamp stampFrom(const platform::FileFacts& facts)
{
    return {.identity = facts.identity, .size = facts.size, .modified = facts.modified};
}

Found found(Found::Kind kind, const fs::path& path, std::string systemReason = {}, fs::path sameAs = {})
{
    return {.kind = kind, .path = path, .sameAs = std::move(sameAs), .systemReason = std::move(systemReason)};
}

std::string reasonOf(std::errc code)
{
    return std::make_error_code(code).message();
}

} // namespace

std::optional<FileStamp> stampOf(const fs::path& path)
{
    const std::optional<platform::FileFacts> facts = platform::factsOf(path);
    if (!facts || !facts->regular) {
        return std::nullopt;
    }
    return stampFrom(*facts);
}

// The walk, as a generator. What it holds: the names still to walk, the listing of the folder at
// hand (its entries sorted by name), for each folder above it the names of the folders in it not
// yet walked, and what can be met twice: every folder walked (by identity), every file named,
// every file with more than one name. A file with one name that was not named is met once at most
// (in the one folder that holds it, walked once), so it is not remembered.
class WalkStream::Walker {
public:
    Walker(std::vector<fs::path> named, WalkOptions options) : named_(std::move(named)), options_(std::move(options)) {}

    std::optional<Found> next()
    {
        while (out_.empty()) {
            if (!frames_.empty()) {
                step();
            } else if (nextNamed_ < named_.size()) {
                this->named(named_[nextNamed_++]);
            } else {
                return std::nullopt;
            }
        }
        Found entry = std::move(out_.front());
        out_.pop_front();
        return entry;
    }

private:
    // A folder being walked: first its own entries (files before the folders in it), then the
    // folders in it, each walked whole in turn.
    struct Frame {
        fs::path folder;
        fs::path place;   // where it stands below the folder named (empty: it is that folder)
        std::vector<std::pair<fs::path::string_type, fs::file_type>> entries{};   // sorted by name
        std::size_t nextEntry = 0;
        std::vector<fs::path::string_type> below{};   // the folders in it to walk, in name order
        std::size_t nextBelow = 0;
    };
    struct FolderSeen {
        fs::path path;
        bool wholeListed = true;   // its listing did not fail part way
    };

    void add(Found entry)
    {
        entry.met = met_;
        out_.push_back(std::move(entry));
    }

    void named(const fs::path& path)
    {
        met_ = Met::Named;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            add(found(Found::Kind::Unexamined, path, ec.message()));
            return;
        }
        if (!fs::exists(status)) {
            add(found(Found::Kind::Missing, path, reasonOf(std::errc::no_such_file_or_directory)));
            return;
        }
        if (fs::is_symlink(status) && options_.namedLinks == NamedLinks::Followed) {
            // The file it names stands in its place: a run opens that, never a link.
            const fs::path target = fs::canonical(path, ec);
            if (ec) {
                add(found(Found::Kind::Missing, path, ec.message()));
                return;
            }
            typed_ = path;
            entry(target, path.filename(), fs::symlink_status(target, ec));
            typed_.clear();
            return;
        }
        entry(path, path.filename(), status);
    }

    void entry(const fs::path& path, const fs::path& place, const fs::file_status& status)
    {
        if (fs::is_symlink(status)) {
            add(found(Found::Kind::Link, path));
        } else if (fs::is_regular_file(status)) {
            file(path, place);
        } else if (fs::is_directory(status)) {
            folder(path);
        } else {
            add(found(Found::Kind::NotRegular, path));
        }
    }

    void file(const fs::path& path, const fs::path& place)
    {
        std::error_code ec;
        const std::optional<platform::FileFacts> facts = platform::factsOf(path, &ec);
        if (!facts || !facts->regular) {
            // Gone or replaced since the folder was listed, or its facts cannot be had.
            add(found(Found::Kind::Unexamined, path, ec ? ec.message() : reasonOf(std::errc::no_such_file_or_directory)));
            return;
        }
        if (const fs::path* first = metBefore(path, *facts)) {
            // Told under the name it was given (a link followed: the link's).
            add(found(Found::Kind::SameFile, typed_.empty() ? path : typed_, {}, *first));
            return;
        }
        Found listed = found(Found::Kind::File, path);
        listed.place = place;
        listed.stamp = stampFrom(*facts);
        add(std::move(listed));
    }

    // The name the file was first found under, when it was found before; otherwise remembers it
    // if it can be met again.
    const fs::path* metBefore(const fs::path& path, const platform::FileFacts& facts)
    {
        if (const auto at = namedFiles_.find(facts.identity); at != namedFiles_.end()) {
            return &at->second;
        }
        if (facts.links > 1) {
            const auto [at, isNew] = linkedFiles_.try_emplace(facts.identity, path);
            if (!isNew) {
                return &at->second;
            }
        }
        if (met_ == Met::Below) {
            return nullptr;
        }
        if (const fs::path* inFolder = inAFolderWalked(path, facts)) {
            return inFolder;
        }
        namedFiles_.emplace(facts.identity, path);
        return nullptr;
    }

    // A file named with one name was found already when the folder that holds it was walked whole:
    // the name it was found under then.
    const fs::path* inAFolderWalked(const fs::path& path, const platform::FileFacts& facts)
    {
        if (facts.links != 1 || folders_.empty()) {
            return nullptr;
        }
        std::error_code ec;
        const fs::path real = options_.namedLinks == NamedLinks::Followed ? fs::canonical(path, ec) : path;
        if (ec) {
            return nullptr;
        }
        const fs::path parent = real.parent_path();
        const std::optional<platform::FileIdentity> holder = platform::identityOf(parent.empty() ? fs::path(".") : parent);
        const auto seen = holder ? folders_.find(*holder) : folders_.end();
        if (seen == folders_.end() || !seen->second.wholeListed) {
            return nullptr;
        }
        sameAsFolder_ = seen->second.path / real.filename();
        return &sameAsFolder_;
    }

    // The identity of a folder never walked into (the state folder, the results' folder), once a
    // folder is met: only then is it needed.
    void knowFoldersNotWalked()
    {
        if (foldersNotWalkedKnown_) {
            return;
        }
        foldersNotWalkedKnown_ = true;
        fs::path state = options_.stateFolder;
        if (state.empty()) {
            try {
                state = platform::stateFolder();
            } catch (const platform::FileError&) {
            }
        }
        if (!state.empty()) {
            stateFolder_ = platform::identityOf(state);
        }
        if (!options_.resultsFolder.empty()) {
            resultsFolder_ = platform::identityOf(options_.resultsFolder);
        }
    }

    // A folder named.
    void folder(const fs::path& top)
    {
        knowFoldersNotWalked();
        std::error_code ec;
        const std::optional<platform::FileFacts> facts = platform::factsOf(top, &ec);
        if (!facts) {
            add(found(Found::Kind::Unreadable, top, ec.message()));
            return;
        }
        if (stateFolder_ && inside(top, *stateFolder_)) {
            add(found(Found::Kind::StateFolder, top));
            return;
        }
        if (resultsFolder_ && inside(top, *resultsFolder_)) {
            add(found(Found::Kind::ResultsFolder, top));
            return;
        }
        if (!options_.recursive) {
            add(found(Found::Kind::Folder, top));
            return;
        }
        if (walkedOrNotToWalk(top, facts->identity)) {
            return;
        }
        list(top, {}, facts->identity);
    }

    // Lists the folder `here` into a new frame (its entries sorted by name).
    void list(const fs::path& here, const fs::path& place, const platform::FileIdentity& identity)
    {
        Frame frame{.folder = here, .place = place};
        std::error_code ec;
        fs::directory_iterator it(here, fs::directory_options::none, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code statusError;
            const fs::file_status status = it->symlink_status(statusError);
            frame.entries.emplace_back(it->path().filename().native(),
                                       statusError ? fs::file_type::unknown : status.type());
        }
        if (ec) {
            add(found(Found::Kind::Unreadable, here, ec.message()));
            folders_[identity].wholeListed = false;
            // What was listed before the failure is still walked.
        }
        std::sort(frame.entries.begin(), frame.entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        frames_.push_back(std::move(frame));
    }

    // One step of the folder at hand: its next entry, or its next folder, or its end.
    void step()
    {
        met_ = Met::Below;
        Frame& frame = frames_.back();
        if (frame.nextEntry < frame.entries.size()) {
            const auto& [name, type] = frame.entries[frame.nextEntry++];
            stepInto(frame, name, type);
            if (frame.nextEntry == frame.entries.size()) {
                frame.entries = {};   // the names of the files are no longer needed
            }
            return;
        }
        if (frame.nextBelow < frame.below.size()) {
            const fs::path::string_type& name = frame.below[frame.nextBelow++];
            const fs::path path = frame.folder / name;
            std::error_code ec;
            // Known when it was listed; a folder gone since then cannot be looked into.
            if (const std::optional<platform::FileFacts> facts = platform::factsOf(path, &ec)) {
                list(path, frame.place / name, facts->identity);
            } else {
                add(found(Found::Kind::Unreadable, path, ec.message()));
            }
            return;
        }
        frames_.pop_back();
    }

    // The entry `name` of the folder at hand: told, or its folder kept to walk after the files.
    void stepInto(Frame& frame, const fs::path::string_type& name, fs::file_type type)
    {
        const fs::path path = frame.folder / name;
        if (type == fs::file_type::directory) {
            std::error_code ec;
            const std::optional<platform::FileFacts> facts = platform::factsOf(path, &ec);
            if (!facts) {
                add(found(Found::Kind::Unexamined, path, ec.message()));
            } else if (!walkedOrNotToWalk(path, facts->identity)) {
                frame.below.push_back(name);
            }
        } else if (type == fs::file_type::unknown) {
            std::error_code ec;
            (void)fs::symlink_status(path, ec);
            add(found(Found::Kind::Unexamined, path, ec ? ec.message() : std::string()));
        } else {
            entry(path, frame.place / name, fs::file_status(type));
        }
    }

    // Whether the folder with `identity` is one never walked into, or one already walked (then
    // said).
    bool walkedOrNotToWalk(const fs::path& path, const platform::FileIdentity& identity)
    {
        if (stateFolder_ && identity == *stateFolder_) {
            add(found(Found::Kind::StateFolder, path));
            return true;
        }
        if (resultsFolder_ && identity == *resultsFolder_) {
            add(found(Found::Kind::ResultsFolder, path));
            return true;
        }
        const auto [at, isNew] = folders_.try_emplace(identity, FolderSeen{.path = path});
        if (!isNew) {
            add(found(Found::Kind::SameFile, path, {}, at->second.path));
            return true;
        }
        return false;
    }

    // Whether the named folder `path` lies within the folder `folder` (that folder itself is told
    // by its identity).
    bool inside(const fs::path& path, const platform::FileIdentity& folder) const
    {
        std::error_code ec;
        fs::path at = fs::absolute(path, ec);
        if (ec) {
            return false;
        }
        for (fs::path parent = at.parent_path(); !parent.empty() && parent != at; at = parent, parent = at.parent_path()) {
            const std::optional<platform::FileIdentity> identity = platform::identityOf(parent);
            if (identity && *identity == folder) {
                return true;
            }
        }
        return false;
    }

    const std::vector<fs::path> named_;
    const WalkOptions options_;
    std::size_t nextNamed_ = 0;
    Met met_ = Met::Named;   // how the entries found now were met
    fs::path typed_;         // a link named and followed: its own name, for what is told of it
    std::deque<Found> out_;      // found, not yet given out
    std::vector<Frame> frames_;  // the folders being walked, the one at hand last
    bool foldersNotWalkedKnown_ = false;
    std::optional<platform::FileIdentity> stateFolder_;
    std::optional<platform::FileIdentity> resultsFolder_;
    std::unordered_map<platform::FileIdentity, FolderSeen, IdentityHash> folders_;
    std::unordered_map<platform::FileIdentity, fs::path, IdentityHash> namedFiles_;
    std::unordered_map<platform::FileIdentity, fs::path, IdentityHash> linkedFiles_;
    fs::path sameAsFolder_;
};

WalkStream::WalkStream(std::vector<fs::path> named, WalkOptions options)
    : walker_(std::make_unique<Walker>(std::move(named), std::move(options)))
{
}

WalkStream::~WalkStream() = default;
WalkStream::WalkStream(WalkStream&&) noexcept = default;
WalkStream& WalkStream::operator=(WalkStream&&) noexcept = default;

std::optional<Found> WalkStream::next()
{
    return walker_->next();
}

Walk walkNamed(const std::vector<fs::path>& named, const WalkOptions& options)
{
    Walk walk;
    WalkStream stream(named, options);
    while (std::optional<Found> entry = stream.next()) {
        if (entry->kind == Found::Kind::File) {
            ++walk.files;
            walk.bytes += entry->stamp.size;
        }
        walk.found.push_back(std::move(*entry));
    }
    return walk;
}

} // namespace rewrite::batch
