#include "rewrite/Peek.h"

#include "cipher/FileKeyStream.h"
#include "platform/StateFolder.h"
#include "rewrite/journal/JournalFolder.h"
#include "rewrite/journal/Judgement.h"
#include "rewrite/Layout.h"

#include <algorithm>
#include <vector>

namespace rewrite {

namespace {

using Cause = PeekError::Cause;
using journal::Verdict;

std::string summary(const std::filesystem::path& fileName, Cause cause, const std::string& systemReason)
{
    const std::u8string name = fileName.u8string();
    std::string text = "peek at " + std::string(name.begin(), name.end()) + " refused: cause " +
                       std::to_string(static_cast<int>(cause));
    if (!systemReason.empty()) {
        text += ": " + systemReason;
    }
    return text;
}

// Whether a run on the file would start from the file's bytes as they are: there is no journal,
// or only one that a run removes before it runs afresh (its run changed nothing and it can be
// removed, or its run had ended).
// Otherwise the look is refused with the verdict a run would reach. A journal folder that cannot
// be named is one a run goes without, as this does.
void checkNoRunIsCutOff(const std::filesystem::path& fileName, platform::RandomAccessFile& file,
                        const PeekOptions& options)
{
    std::shared_ptr<journal::JournalStore> store = options.journalStore;
    if (!store) {
        try {
            store = journal::folderStore(platform::stateFolder());
        } catch (const platform::FileError&) {
            return;
        }
    }
    std::optional<Verdict> verdict;
    try {
        verdict = journal::verdictFor(fileName, file, *store);
    } catch (const platform::FileError& e) {
        throw PeekError(fileName, Cause::Read, e.what());
    }
    // A journal that changed nothing but cannot be removed now stops a run as it stops this look.
    if (!verdict || (verdict->kind == Verdict::Kind::ChangedNothing && !verdict->readOnly) ||
        verdict->kind == Verdict::Kind::Ended) {
        return;
    }
    throw PeekError(fileName, verdict->kind == Verdict::Kind::InProgress ? Cause::InUse : Cause::Journal,
                    verdict->systemReason, *verdict);
}

// What a look found when it opened its file.
struct Opened {
    std::unique_ptr<platform::RandomAccessFile> file;
    std::uint64_t length = 0;
    platform::FileIdentity identity;
};

// The file opened for a look, with the shared lock, its length and identity: judged with the file
// locked, so that no run can start or end meanwhile. A file other than the one expected is refused
// before anything of it is read.
Opened openForLook(const std::filesystem::path& fileName, const PeekOptions& options)
{
    Opened opened;
    try {
        opened.file = options.open(fileName);
        opened.identity = opened.file->identity();
        if (options.expected && opened.identity != *options.expected) {
            throw PeekError(fileName, Cause::Replaced);
        }
        opened.length = opened.file->size();
    } catch (const platform::FileError& e) {
        if (options.expected && e.refusal() == platform::FileError::Refusal::Link) {
            throw PeekError(fileName, Cause::Replaced, e.what());   // a link where the file was
        }
        throw PeekError(fileName, e.inUse() ? Cause::InUse : Cause::Open, e.what());
    }
    // Judged with the file locked, so that no run can start or end meanwhile; an empty file too,
    // as a run judges it.
    checkNoRunIsCutOff(fileName, *opened.file, options);
    return opened;
}

void readExactly(platform::RandomAccessFile& file, const std::filesystem::path& fileName, std::uint64_t at,
                 std::span<char> bytes)
{
    try {
        if (file.readAt(at, bytes) != bytes.size()) {
            throw PeekError(fileName, Cause::Read);   // the file ended early
        }
    } catch (const platform::FileError& e) {
        throw PeekError(fileName, Cause::Read, e.what());
    }
}

// The key stream was drawn for the length found at the start: bytes of another length are not
// what a run would make of the file now.
void closeAfterLook(platform::RandomAccessFile& file, const std::filesystem::path& fileName, std::uint64_t length)
{
    std::uint64_t lengthNow = length;
    try {
        lengthNow = file.size();
        file.close();
    } catch (const platform::FileError& e) {
        throw PeekError(fileName, Cause::Read, e.what());
    }
    if (lengthNow != length) {
        throw PeekError(fileName, Cause::Resized);
    }
}

// The look itself: `batch` sees each run of the file's first `count` bytes as it is and as the
// run would leave it, in order.
using Batch = std::function<void(std::span<const char> now, std::span<const char> after)>;

// What a look saw of its file.
struct Looked {
    std::uint64_t length = 0;
    platform::FileIdentity identity;
};

// The look itself: returns the length and identity of the file looked at.
Looked peek(const std::filesystem::path& fileName, std::string& password, std::uint64_t count,
                   const Batch& batch, const PeekOptions& options)
{
    cipher::checkFileKey(password, "peekFile");
    cipher::scramblePassword(password);

    const Opened opened = openForLook(fileName, options);
    const std::unique_ptr<platform::RandomAccessFile>& file = opened.file;
    const std::uint64_t length = opened.length;

    const cipher::FileKeyStream keys(password, length);
    const std::uint64_t wanted = std::min(count, length);
    // Whole chunks per read, so that the key carries from one read to the next.
    const std::uint64_t perRead = std::max<std::uint64_t>(
        keys.chunk(), (options.batchBytes ? options.batchBytes : kDefaultBatchBytes) / keys.chunk() * keys.chunk());
    std::vector<char> now(static_cast<std::size_t>(std::min(perRead, std::max<std::uint64_t>(wanted, 1))));
    std::vector<char> after(now.size());
    std::string key = keys.keyAtChunk(0);
    for (std::uint64_t at = 0; at < wanted;) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(now.size(), wanted - at));
        const std::span<char> bytes(now.data(), size);
        readExactly(*file, fileName, at, bytes);
        std::copy(bytes.begin(), bytes.end(), after.begin());
        const std::span<char> transformed(after.data(), size);
        keys.transform(transformed, key);
        batch(bytes, transformed);
        at += size;
    }
    closeAfterLook(*file, fileName, length);
    return {.length = length, .identity = opened.identity};
}

} // namespace

PeekError::PeekError(std::filesystem::path fileName, Cause cause, std::string systemReason,
                     std::optional<journal::Verdict> verdict)
    : std::runtime_error(summary(fileName, cause, systemReason)), fileName_(std::move(fileName)), cause_(cause),
      systemReason_(std::move(systemReason)), verdict_(std::move(verdict))
{
}

std::uint64_t peekFile(const std::filesystem::path& fileName, std::string& password, std::uint64_t count,
                       const std::function<void(std::span<const char> after)>& sink, const PeekOptions& options)
{
    return peek(fileName, password, count, [&sink](std::span<const char>, std::span<const char> after) { sink(after); },
                options)
        .length;
}

std::uint64_t readAsItIs(const std::filesystem::path& fileName, const std::function<void(std::span<const char> bytes)>& sink,
                         const PeekOptions& options)
{
    const Opened opened = openForLook(fileName, options);
    const std::unique_ptr<platform::RandomAccessFile>& file = opened.file;
    const std::uint64_t length = opened.length;
    std::vector<char> buffer(static_cast<std::size_t>(
        std::min<std::uint64_t>(options.batchBytes ? options.batchBytes : kDefaultBatchBytes, std::max<std::uint64_t>(length, 1))));
    for (std::uint64_t at = 0; at < length;) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - at));
        const std::span<char> bytes(buffer.data(), size);
        readExactly(*file, fileName, at, bytes);
        sink(bytes);
        at += size;
    }
    closeAfterLook(*file, fileName, length);
    return length;
}

FirstBytes peekFirstBytes(const std::filesystem::path& fileName, std::string& password, std::size_t count,
                          const PeekOptions& options)
{
    FirstBytes first;
    const Looked looked = peek(
        fileName, password, count,
        [&first](std::span<const char> now, std::span<const char> after) {
            first.now.append(now.begin(), now.end());
            first.after.append(after.begin(), after.end());
        },
        options);
    first.fileLength = looked.length;
    first.identity = looked.identity;
    return first;
}

PeekedRanges peekRanges(const std::filesystem::path& fileName, std::string& password,
                        const std::function<std::vector<PeekRange>(std::uint64_t fileLength)>& plan,
                        const PeekOptions& options)
{
    cipher::checkFileKey(password, "peekRanges");
    cipher::scramblePassword(password);

    PeekedRanges peeked;
    const Opened opened = openForLook(fileName, options);
    const std::unique_ptr<platform::RandomAccessFile>& file = opened.file;
    peeked.fileLength = opened.length;
    peeked.identity = opened.identity;
    const std::uint64_t length = peeked.fileLength;
    const cipher::FileKeyStream keys(password, length);
    for (const PeekRange& range : plan(length)) {
        PeekedRange& stretch = peeked.ranges.emplace_back();
        stretch.offset = range.offset;
        if (range.offset >= length || range.count == 0) {
            continue;
        }
        const std::uint64_t end = range.offset + std::min(range.count, length - range.offset);
        // The key is drawn afresh at the chunk the stretch starts in: read from that chunk's start.
        const std::uint64_t firstChunk = range.offset / keys.chunk();
        const std::uint64_t from = firstChunk * keys.chunk();
        std::string now(static_cast<std::size_t>(end - from), '\0');
        readExactly(*file, fileName, from, std::span<char>(now.data(), now.size()));
        std::string after = now;
        keys.transformFromChunk(firstChunk, std::span<char>(after.data(), after.size()));
        const auto skip = static_cast<std::size_t>(range.offset - from);
        stretch.now = now.substr(skip);
        stretch.after = after.substr(skip);
    }
    closeAfterLook(*file, fileName, length);
    return peeked;
}

PeekedBytes peekBytes(const std::filesystem::path& fileName,
                      const std::function<std::vector<PeekRange>(std::uint64_t fileLength)>& plan,
                      const PeekOptions& options)
{
    PeekedBytes peeked;
    const Opened opened = openForLook(fileName, options);
    const std::unique_ptr<platform::RandomAccessFile>& file = opened.file;
    peeked.length_ = opened.length;
    peeked.identity_ = opened.identity;
    const std::uint64_t length = peeked.length_;
    for (const PeekRange& range : plan(length)) {
        const std::uint64_t offset = std::min(range.offset, length);
        const std::uint64_t end = offset + std::min(range.count, length - offset);
        // A chunk is never longer than the longest: the one `offset` lies in starts at most that
        // far before it, whatever the password's length.
        const std::uint64_t from = offset == end ? offset : offset - std::min<std::uint64_t>(offset, cipher::kLongestChunk - 1);
        std::string bytes(static_cast<std::size_t>(end - from), '\0');
        readExactly(*file, fileName, from, std::span<char>(bytes.data(), bytes.size()));
        peeked.ranges_.push_back({.offset = offset, .count = end - offset});
        peeked.from_.push_back(from);
        peeked.bytes_.push_back(std::move(bytes));
    }
    closeAfterLook(*file, fileName, length);
    return peeked;
}

PeekedRanges PeekedBytes::as(std::string& password) const
{
    cipher::checkFileKey(password, "PeekedBytes::as");
    cipher::scramblePassword(password);
    const cipher::FileKeyStream keys(password, length_);
    PeekedRanges peeked{.fileLength = length_, .identity = identity_};
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        PeekedRange& stretch = peeked.ranges.emplace_back();
        stretch.offset = ranges_[i].offset;
        if (ranges_[i].count == 0) {
            continue;
        }
        const std::uint64_t firstChunk = ranges_[i].offset / keys.chunk();
        const auto skip = static_cast<std::size_t>(firstChunk * keys.chunk() - from_[i]);
        std::string after = bytes_[i].substr(skip);
        keys.transformFromChunk(firstChunk, std::span<char>(after.data(), after.size()));
        const auto inChunk = static_cast<std::size_t>(ranges_[i].offset - firstChunk * keys.chunk());
        stretch.now = bytes_[i].substr(skip + inChunk);
        stretch.after = after.substr(inChunk);
    }
    return peeked;
}

} // namespace rewrite
