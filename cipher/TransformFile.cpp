#include "cipher/TransformFile.h"

#include "cipher/Journal.h"
#include "cipher/KeyStream.h"
#include "cipher/KeyStreamCipher.h"
#include "platform/StateFolder.h"

#include <algorithm>
#include <array>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace cipher {

std::string describeLostRanges(const std::vector<ByteRange>& lost)
{
    std::string text;
    for (const ByteRange& range : lost) {
        text += text.empty() ? "bytes " : ", ";
        text += std::to_string(range.begin) + " to " + std::to_string(range.end - 1);
    }
    return text;
}

namespace {

using State = FileTransformError::FileState;
using Cause = FileTransformError::Cause;

constexpr std::uint64_t kMaxChunk = 4096;
constexpr std::uint64_t kPage = 4096;
// Many chunks go through one read and one write; the key stream is still drawn chunk by chunk,
// so the bytes are those of a chunk-at-a-time rewrite.
constexpr std::size_t kBatchBytes = 1024 * 1024;
// Bytes per read of the second thread that fingerprints the next window ahead of the rewrite.
constexpr std::size_t kAheadBytes = 64 * 1024;
// The crash journal takes the file a window at a time: fewer windows mean fewer flushes, smaller
// ones a smaller journal and less to redo after a crash.
constexpr std::size_t kWindowBytes = 32 * 1024 * 1024;

// The built-in key that scrambles the password before the file pass. Built afresh on every call
// and advanced by that one use, so every call starts from the same six codes. Changing any of
// them changes every encoded file.
std::string MixingKey()
{
    std::string key;
    key += static_cast<char>(0xB7);
    key += static_cast<char>(0x2D);
    key += static_cast<char>(0xF6);   // above 241: its first advance wraps past 255
    key += static_cast<char>(0x6B);
    key += static_cast<char>(0x91);
    key += static_cast<char>(0x0E);
    return key;
}

std::string quoted(const std::filesystem::path& fileName)
{
    const std::u8string name = fileName.u8string();
    std::string text = "\"";
    text.append(name.begin(), name.end());
    text += '"';
    return text;
}

std::string describe(const std::filesystem::path& fileName, const std::string& reason,
                     State state, std::uint64_t transformedUpTo, Cause cause,
                     const std::vector<ByteRange>& lost)
{
    std::string text = quoted(fileName) + ' ' + reason;
    const std::string torn = lost.empty() ? std::string()
                                          : describeLostRanges(lost) + ", which a crash tore and which are lost";
    if (cause == Cause::EarlierRunOtherPassword || cause == Cause::JournalMismatch) {
        return text;   // the reason says it all: nothing was changed
    }
    // After another program cut the file, what is left of it is all there is to speak of.
    const char* const subject = cause == Cause::Resized ? "; what remains of the file is"
                                                        : "; the file is";
    switch (state) {
    case State::Unchanged:
        text += subject;
        text += " unchanged";
        break;
    case State::PartlyTransformed:
        text += subject;
        text += " partly transformed, up to byte offset " + std::to_string(transformedUpTo);
        if (!torn.empty()) {
            text += "; " + torn;
        }
        break;
    case State::Unknown:
        text += "; the file may be partly transformed";
        break;
    case State::TransformedExceptLost:
        text += subject;
        text += " transformed, except " + torn;
        break;
    case State::UnchangedExceptLost:
        text += subject;
        text += " as it was before, except " + torn;
        break;
    }
    return text;
}

// The chunk layout of one file, and the key state at the start of any chunk.
struct Chunking {
    std::uint64_t length = 0;   // L
    std::uint64_t chunk = 0;    // C = 4096 - (L mod P); a file shorter than C is one chunk of L
    std::string scrambled;      // the password after the mixing pass, before the file pass

    // The password as the file pass leaves it after `chunks` full chunks: within a chunk the key
    // position restarts at 1, so position q is used the same number of times in every full chunk.
    std::string keyAtChunk(std::uint64_t chunks) const
    {
        std::string key = scrambled;
        const std::uint64_t p = key.size();
        for (std::uint64_t q = 0; q < p; ++q) {
            const std::uint64_t usesPerChunk = q < chunk ? (chunk - 1 - q) / p + 1 : 0;
            key[q] = static_cast<char>(detail::advancedCode(static_cast<unsigned char>(key[q]),
                                                            chunks * usesPerChunk));
        }
        return key;
    }

    // Bytes per batch: whole chunks only, so every batch starts at a chunk boundary.
    std::uint64_t batchBytes(std::size_t wanted) const
    {
        return std::max<std::uint64_t>(1, (wanted == 0 ? kBatchBytes : wanted) / chunk) * chunk;
    }

    std::uint64_t chunks() const { return (length + chunk - 1) / chunk; }
    std::uint64_t chunkEnd(std::uint64_t index) const { return std::min(length, (index + 1) * chunk); }

    // The crash journal fingerprints pieces: the chunks cut at the file's page boundaries, since a
    // write cut off part way stops at a page boundary, which may lie inside a chunk.
    std::vector<ByteRange> pieces(std::uint64_t begin, std::uint64_t end) const
    {
        std::vector<ByteRange> found;
        for (std::uint64_t at = begin; at < end;) {
            const std::uint64_t stop = std::min({end, chunkEnd(at / chunk), (at / kPage + 1) * kPage});
            found.push_back({at, stop});
            at = stop;
        }
        return found;
    }
};

// Combines `bytes` (which start at a chunk boundary) with the key stream, chunk by chunk.
void transformBatch(std::span<char> bytes, std::uint64_t chunk, std::string& key)
{
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    auto* keyBytes = reinterpret_cast<unsigned char*>(key.data());
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::size_t n = std::min<std::size_t>(chunk, bytes.size() - at);
        detail::applyKeyStream(data + at, n, keyBytes, key.size());
    }
}

std::string systemReason(const platform::FileError& e)
{
    return e.what();
}

// Why a run ends early, and how far it had got: [0, done) was rewritten, and of the batch at
// `done`, the first `landed` bytes reached the file (their transformed form is in the buffer).
struct Stop {
    Cause cause;
    std::string reason;
    std::uint64_t done = 0;
    std::size_t landed = 0;
    std::uint64_t lengthNow = 0;   // the file's length when the run stopped
};

using journal::Direction;

// Thrown when a read meets the end of the file early: another program cut it.
struct ShortRead {};

// A chunk of the journal's window, as a run that finishes an earlier one finds it.
enum class ChunkState : unsigned char {
    Before,   // its bytes from before the earlier run
    After,    // transformed
    Torn,     // neither: the crash tore it
    Lost,     // torn by an earlier crash, already on the journal's list
};

// [begin, end) added to `ranges` (ascending and apart), merged with its neighbours.
void addRange(std::vector<ByteRange>& ranges, ByteRange range)
{
    auto at = std::lower_bound(ranges.begin(), ranges.end(), range,
                               [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    at = ranges.insert(at, range);
    if (at != ranges.begin() && std::prev(at)->end >= at->begin) {
        std::prev(at)->end = std::max(std::prev(at)->end, at->end);
        at = std::prev(ranges.erase(at));
    }
    while (std::next(at) != ranges.end() && std::next(at)->begin <= at->end) {
        at->end = std::max(at->end, std::next(at)->end);
        ranges.erase(std::next(at));
    }
}

std::string utf8(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::u8string name = std::filesystem::absolute(path, ec).lexically_normal().u8string();
    return std::string(name.begin(), name.end());
}

class Transformer {
public:
    Transformer(const std::filesystem::path& fileName, Chunking chunking,
                platform::RandomAccessFile& file, const TransformOptions& options)
        : fileName_(fileName), c_(std::move(chunking)), file_(file), options_(options),
          buffer_(static_cast<std::size_t>(
              std::min(c_.batchBytes(options.batchBytes), std::max<std::uint64_t>(c_.length, 1))))
    {
        // A window is whole batches, so that no batch of a run reaches into two windows.
        const std::uint64_t batch = c_.batchBytes(options.batchBytes);
        const std::uint64_t wanted = options.journalWindowBytes == 0 ? kWindowBytes : options.journalWindowBytes;
        windowBytes_ = std::max<std::uint64_t>(1, wanted / batch) * batch;
    }

    // The whole run: finishes an earlier, cut-off run on the file when its journal says there is
    // one, and otherwise transforms the file under a journal of its own. `key` is the scrambled
    // password on entry and leaves fully advanced.
    void transform(std::string& key)
    {
        openStore();
        if (resume(key)) {
            return;
        }
        startJournal();
        run(key, 0);
    }

private:
    // The file pass from `from` (a window boundary) to the end; `key` is the key at `from`.
    // Returns once every byte is written and on the disk; otherwise puts the file back and
    // throws.
    void run(std::string& key, std::uint64_t from)
    {
        std::uint64_t offset = from;
        while (offset < c_.length) {
            if (stopRequest() != StopRequest::None) {
                putBackAndThrow(stopped(offset));
            }
            if (journal_ && offset % windowBytes_ == 0) {
                enterWindow(offset);
            }
            const auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>({buffer_.size(), c_.length - offset, windowEnd(offset) - offset}));
            const std::span<char> bytes(buffer_.data(), n);

            std::size_t got = 0;
            try {
                got = file_.readAt(offset, bytes);
            } catch (const platform::FileError& e) {
                putBackAndThrow({Cause::Read, "cannot be read: " + systemReason(e), offset, 0, c_.length});
            }
            if (got != n) {
                checkLength(offset, 0);
                // The length is right after all, yet the bytes were not there to read.
                putBackAndThrow({Cause::Read, "cannot be read: it ended early", offset, 0, c_.length});
            }

            transformBatch(bytes, c_.chunk, key);

            // Never write where the file no longer reaches: that would lengthen it again and
            // leave a hole for the put-back to fill with key stream.
            checkLength(offset, 0);
            unsynced_ = true;
            try {
                file_.writeAt(offset, bytes);
            } catch (const platform::FileError& e) {
                putBackAndThrow({Cause::Write, "cannot be written: " + systemReason(e), offset,
                                 std::min(e.bytesDone(), n), c_.length});
            }
            checkLength(offset, n);
            // The next flush (the window's, or the run's last) then has less to wait for.
            file_.startWriteBack(offset, n);
            offset += n;
            if (options_.progress) {
                options_.progress(offset, c_.length);
            }
        }
        // A stop asked for during the last batch still puts the file back.
        if (stopRequest() != StopRequest::None) {
            putBackAndThrow(stopped(offset));
        }
        try {
            file_.sync();
        } catch (const platform::FileError& e) {
            // The journal stays: a later run can tell what reached the disk.
            throw FileTransformError(fileName_, "could not be confirmed on the disk: " + systemReason(e),
                                     State::Unknown, c_.length, Cause::Flush, lost_);
        }
        unsynced_ = false;
        finishJournal();
    }

    StopRequest stopRequest() const { return options_.stop ? options_.stop() : StopRequest::None; }

    void tell(const std::string& text) const
    {
        if (options_.notice) {
            options_.notice(text);
        }
    }

    Stop stopped(std::uint64_t done) const
    {
        return {Cause::Stopped, "was interrupted", done, 0, c_.length};
    }

    // Stops the run when the file's length is no longer the one it started with: another
    // program cut it or added to it. [0, done) is rewritten, and `landed` bytes at done.
    void checkLength(std::uint64_t done, std::size_t landed)
    {
        std::uint64_t now = 0;
        try {
            now = file_.size();
        } catch (const platform::FileError& e) {
            putBackAndThrow({Cause::Read, "cannot be read: " + systemReason(e), done, landed, c_.length});
        }
        if (now != c_.length) {
            putBackAndThrow(resizedTo(now, done, landed));
        }
    }

    // The file came out shorter than it was when a read expected bytes there.
    Stop resized(std::uint64_t done, std::size_t landed)
    {
        std::uint64_t now = c_.length;
        try {
            now = file_.size();
        } catch (const platform::FileError&) {
            // Then the message cannot say the new length; the put-back stays within the old one.
        }
        return resizedTo(now, done, landed);
    }

    Stop resizedTo(std::uint64_t now, std::uint64_t done, std::size_t landed) const
    {
        std::string reason = now < c_.length ? "was cut by another program during the run"
                                             : "was made longer by another program during the run";
        reason += " (from " + std::to_string(c_.length) + " to " + std::to_string(now) + " bytes)";
        return {Cause::Resized, std::move(reason), done, landed, now};
    }

    std::uint64_t windowEnd(std::uint64_t offset) const { return (offset / windowBytes_ + 1) * windowBytes_; }

    // Puts back every transformed byte that lies within the file's current length: first the
    // part of the failed batch that reached the file (its bytes are still in the buffer), then
    // the batches before it, last first, so that at every moment the transformed bytes are one
    // run from the start of the file. Then throws the error that tells how far that got.
    [[noreturn]] void putBackAndThrow(const Stop& stop)
    {
        waitForAhead();
        const std::uint64_t limit = std::min(stop.lengthNow, c_.length);
        std::uint64_t transformedUpTo = stop.done;   // [0, transformedUpTo) is transformed
        State state = State::PartlyTransformed;
        try {
            if (stop.landed > 0 && stop.done < limit) {
                enterWindowBack(stop.done);
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(stop.landed, limit - stop.done));
                transformedUpTo = stop.done + n;
                std::span<char> bytes(buffer_.data(), n);
                std::vector<char> transformed(bytes.begin(), bytes.end());
                transformChunk(stop.done / c_.chunk, bytes);
                putBackRun(stop.done, bytes, transformed, transformedUpTo);
            }
            transformedUpTo = std::min(stop.done, limit);
            const std::uint64_t batch = buffer_.size();
            while (transformedUpTo > 0) {
                if (stopRequest() == StopRequest::Abandon) {
                    break;
                }
                const std::uint64_t start = std::max((transformedUpTo - 1) / batch * batch,
                                                     (transformedUpTo - 1) / windowBytes_ * windowBytes_);
                enterWindowBack(start);
                const auto n = static_cast<std::size_t>(transformedUpTo - start);
                const std::span<char> bytes(buffer_.data(), n);
                if (file_.readAt(start, bytes) != n) {
                    break;   // cut again meanwhile: what it still holds is reported below
                }
                std::vector<char> transformed(bytes.begin(), bytes.end());
                transformChunk(start / c_.chunk, bytes);
                putBackRun(start, bytes, transformed, transformedUpTo);
            }
        } catch (const platform::FileError&) {
            // The put-back stopped here; transformedUpTo says how far the change reaches.
        } catch (const ShortRead&) {
            // Cut again meanwhile, as above.
        } catch (const UnknownState&) {
            state = State::Unknown;
        }
        if (state != State::Unknown && transformedUpTo == 0) {
            state = State::Unchanged;
        }
        // A known end: once it is on the disk the journal has nothing more to say. Otherwise the
        // journal stays, for a later run to sort out what reached the disk.
        if (state != State::Unknown) {
            try {
                flushFile();
                finishJournal();
            } catch (const platform::FileError&) {
                state = State::Unknown;
            }
        }
        if (state == State::Unchanged && !lost_.empty()) {
            state = State::UnchangedExceptLost;
        }
        throw FileTransformError(fileName_, stop.reason, state, transformedUpTo, stop.cause, lost_);
    }

    // Thrown when a put-back write failed part way and the part that did land could not be
    // rewritten either: the transformed bytes are then no longer one run from the start.
    struct UnknownState {};

    // Writes the original bytes `original` of [start, start + n) back over their transformed
    // form `transformed`; afterwards [0, start) is the transformed run. When the write fails part
    // way, the part that landed is written again in its transformed form, so that the
    // transformed bytes stay one run, [0, start + n), and the FileError goes on.
    void putBackRun(std::uint64_t start, std::span<const char> original,
                    std::span<const char> transformed, std::uint64_t& transformedUpTo)
    {
        unsynced_ = true;
        try {
            file_.writeAt(start, original);
        } catch (const platform::FileError& e) {
            const std::size_t landed = std::min(e.bytesDone(), original.size());
            if (landed > 0) {
                try {
                    file_.writeAt(start, transformed.first(landed));
                } catch (const platform::FileError&) {
                    throw UnknownState{};
                }
            }
            throw;
        }
        transformedUpTo = start;
    }

    // -----------------------------------------------------------------------------------------
    // The crash journal (see cipher/Journal.h).

    void openStore()
    {
        try {
            store_ = options_.journalStore ? options_.journalStore
                                           : journal::folderStore(platform::stateFolder());
            name_ = journal::journalName(file_.identity());
        } catch (const platform::FileError& e) {
            store_.reset();
            if (options_.journal && c_.length > 0) {
                tellNoJournal(e.what());
            }
        }
    }

    void tellNoJournal(const std::string& reason) const
    {
        tell("no crash journal can be kept for " + quoted(fileName_) + " (" + reason +
             "): if this run is cut off by a crash or a power cut, the file cannot be recovered");
    }

    // Before the file pass: the journal with the first window's record, flushed. When it cannot
    // be made the run goes on without one, and says so.
    void startJournal()
    {
        if (!options_.journal || !store_ || c_.length == 0) {
            return;
        }
        journal::Header header;
        header.identity = file_.identity();
        header.length = c_.length;
        header.chunk = c_.chunk;
        header.windowChunks = windowBytes_ / c_.chunk;
        header.path = utf8(fileName_);
        try {
            header.first = anchorAt(0);
            header.last = anchorAt(c_.chunks() - 1);
            journal::Record first = fingerprintWindow(0, Direction::Forward);
            journal_ = journal::Journal::create(*store_, name_, header, first);
            record_ = std::move(first);
        } catch (const platform::FileError& e) {
            throw FileTransformError(fileName_, "cannot be read: " + systemReason(e), State::Unchanged,
                                     0, Cause::Read);
        } catch (const ShortRead&) {
            throw FileTransformError(fileName_, resized(0, 0).reason, State::Unchanged, 0, Cause::Resized);
        } catch (const journal::JournalError& e) {
            tellNoJournal(e.what());
        }
    }

    // The bytes of chunk `index` as the file holds them now, in `bytes` (at most one chunk).
    std::span<char> readChunk(std::uint64_t index, std::span<char> bytes)
    {
        const std::uint64_t begin = index * c_.chunk;
        const auto n = static_cast<std::size_t>(c_.chunkEnd(index) - begin);
        if (file_.readAt(begin, bytes.first(n)) != n) {
            throw ShortRead{};
        }
        return bytes.first(n);
    }

    // `bytes`, which start at chunk `index` (one chunk or several), transformed in place.
    void transformChunk(std::uint64_t index, std::span<char> bytes) const
    {
        std::string key = c_.keyAtChunk(index);
        transformBatch(bytes, c_.chunk, key);
    }

    // Fingerprints of chunk `index` as it is now, taken as its old bytes, and transformed.
    journal::Anchor anchorOf(std::uint64_t index, std::span<const char> old) const
    {
        std::array<char, kMaxChunk> copy;
        std::copy(old.begin(), old.end(), copy.begin());
        const std::span<char> other(copy.data(), old.size());
        transformChunk(index, other);
        return {index, journal::fingerprint(old), journal::fingerprint(other)};
    }

    journal::Anchor anchorAt(std::uint64_t index)
    {
        std::array<char, kMaxChunk> bytes;
        return anchorOf(index, readChunk(index, bytes));
    }

    // The record of window `window`: the fingerprint of each chunk's old bytes. Going forward
    // the window holds them; going back it is transformed and they are one transform away.
    // Reads through `buffer` (whole chunks; the batch buffer unless given). Touches nothing else
    // of the run, so it may run on another thread. Throws FileError or ShortRead.
    journal::Record fingerprintWindow(std::uint64_t window, Direction direction)
    {
        return fingerprintWindow(window, direction, buffer_);
    }

    journal::Record fingerprintWindow(std::uint64_t window, Direction direction,
                                      std::vector<char>& buffer) const
    {
        journal::Record record;
        record.direction = direction;
        record.window = window;
        const std::uint64_t begin = window * windowBytes_;
        const std::uint64_t end = std::min(c_.length, begin + windowBytes_);
        for (std::uint64_t at = begin; at < end;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
            const std::span<char> bytes(buffer.data(), n);
            if (file_.readAt(at, bytes) != n) {
                throw ShortRead{};
            }
            if (direction == Direction::Back) {
                transformChunk(at / c_.chunk, bytes);
            }
            for (const ByteRange& piece : c_.pieces(at, at + n)) {
                record.before.push_back(journal::fingerprint(bytes.subspan(piece.begin - at, piece.end - piece.begin)));
            }
            for (std::size_t i = 0; i < n; i += c_.chunk) {
                const std::span<char> chunk = bytes.subspan(i, std::min<std::size_t>(c_.chunk, n - i));
                const std::uint64_t index = (at + i) / c_.chunk;
                if ((index - begin / c_.chunk) % journal::kCheckEvery == 0 || at + i + chunk.size() == end) {
                    record.checks.push_back(anchorOf(index, chunk));
                }
            }
            at += n;
        }
        return record;
    }

    void flushFile()
    {
        if (unsynced_) {
            file_.sync();
            unsynced_ = false;
        }
    }

    // Writes the journal's next record, carrying the lost ranges. When the journal cannot be
    // written the run goes on without it, and says so.
    void writeRecord(journal::Record& next)
    {
        next.lost = lost_;
        try {
            journal_->write(next);
            record_ = std::move(next);
        } catch (const journal::JournalError& e) {
            try {
                journal_->discard();
            } catch (const journal::JournalError&) {
            }
            journal_.reset();
            tell("the crash journal of " + quoted(fileName_) + " cannot be written (" + e.what() +
                 "); the run goes on, but if it is now cut off by a crash or a power cut, the file "
                 "cannot be recovered");
        }
    }

    // Before the first write into the window at `offset`: the window before it is on the disk
    // and the journal's record of this one too (the fingerprints are taken first, while the
    // earlier window is still on its way to the disk).
    void enterWindow(std::uint64_t offset)
    {
        const std::uint64_t window = offset / windowBytes_;
        if (record_.window == window && record_.direction == Direction::Forward) {
            return;   // recorded when the journal was made, or by the run being finished
        }
        journal::Record next;
        try {
            if (ahead_.valid() && aheadWindow_ == window) {
                next = ahead_.get();   // taken on the second thread while the last window was rewritten
            } else {
                waitForAhead();
                next = fingerprintWindow(window, Direction::Forward);
            }
        } catch (const platform::FileError& e) {
            putBackAndThrow({Cause::Read, "cannot be read: " + systemReason(e), offset, 0, c_.length});
        } catch (const ShortRead&) {
            putBackAndThrow(resized(offset, 0));
        }
        try {
            flushFile();
        } catch (const platform::FileError& e) {
            putBackAndThrow({Cause::Flush, "could not be confirmed on the disk: " + systemReason(e),
                             offset, 0, c_.length});
        }
        writeRecord(next);
        if (windowEnd(offset) < c_.length) {
            fingerprintAhead(window + 1);
        }
    }

    // The next window's fingerprints only read it, and it is not written before its record is
    // on the disk, so they can be taken on a second thread while this window is rewritten. Where
    // the file cannot be read from two threads, the disk is only asked to read it ahead.
    void fingerprintAhead(std::uint64_t window)
    {
        if (!journal_ || !file_.readsFromAnyThread()) {
            file_.startReadAhead(window * windowBytes_, windowBytes_);
            return;
        }
        aheadWindow_ = window;
        ahead_ = std::async(std::launch::async, [this, window] {
            std::vector<char> buffer(static_cast<std::size_t>(
                std::min<std::uint64_t>(buffer_.size(), std::max<std::uint64_t>(1, kAheadBytes / c_.chunk) * c_.chunk)));
            return fingerprintWindow(window, Direction::Forward, buffer);
        });
    }

    // Lets a fingerprinting on the second thread end before the file is written where it reads,
    // or closed; what it found is of no more use.
    void waitForAhead() noexcept
    {
        if (ahead_.valid()) {
            ahead_.wait();
            ahead_ = {};
        }
    }

    // Before the put-back writes into the window at `start`: the journal records that this window
    // goes back; a window above it is on the disk first. Throws FileError or ShortRead.
    void enterWindowBack(std::uint64_t start)
    {
        if (!journal_) {
            return;
        }
        const std::uint64_t window = start / windowBytes_;
        if (record_.window == window && record_.direction == Direction::Back) {
            return;
        }
        journal::Record next;
        if (record_.window == window) {
            next = record_;   // the window the run was in: its fingerprints stand
            next.direction = Direction::Back;
        } else {
            next = fingerprintWindow(window, Direction::Back);
            flushFile();
        }
        writeRecord(next);
    }

    // The run ended in a known state, on the disk: the journal goes.
    void finishJournal()
    {
        if (!journal_) {
            return;
        }
        try {
            journal_->finish(lost_);
        } catch (const journal::JournalError& e) {
            tell("the crash journal of " + quoted(fileName_) + " could not be removed (" + e.what() +
                 "); brindlemox-cli --list-interrupted shows it");
        }
        journal_.reset();
    }

    // Whether any byte of [begin, end) is on the list of lost ranges.
    bool isLost(std::uint64_t begin, std::uint64_t end) const
    {
        return std::any_of(lost_.begin(), lost_.end(),
                           [&](const ByteRange& r) { return r.begin < end && begin < r.end; });
    }

    [[noreturn]] void refuse(Cause cause, const std::string& reason) const
    {
        throw FileTransformError(fileName_, reason, State::Unchanged, 0, cause);
    }

    // Finishes the earlier run whose journal names this file, if there is one. Returns true when
    // it is finished with the file transformed; throws when it ends otherwise or cannot be
    // finished (then nothing was changed); returns false when there is nothing to finish.
    bool resume(std::string& key)
    {
        if (!store_ || c_.length == 0) {
            return false;
        }
        std::optional<journal::Journal::Found> found;
        try {
            found = journal::Journal::open(*store_, name_);
        } catch (const journal::JournalError& e) {
            if (e.inUse()) {
                refuse(Cause::InUse, "is in use by another transform");
            }
            refuse(Cause::JournalMismatch, "has the crash journal of an earlier run, which cannot be read (" +
                                               std::string(e.what()) + "); nothing was changed");
        }
        if (!found) {
            return false;
        }
        if (found->header && found->record->direction == Direction::Done && !found->record->lost.empty()) {
            tell("an earlier run on " + quoted(fileName_) + " ended, but a crash had torn " +
                 describeLostRanges(found->record->lost) + ", which are lost");
        }
        if (!found->header || found->record->direction == Direction::Done) {
            // Cut off before it wrote a byte, or after it ended: nothing to finish.
            try {
                found->journal->discard();
            } catch (const journal::JournalError&) {
            }
            return false;
        }
        const journal::Header& h = *found->header;
        journal::Record& r = *found->record;
        const std::string pending = "has the journal of an earlier run that was cut off (on \"" + h.path + "\")";
        const std::string forget = "; nothing was changed (brindlemox-cli --forget-interrupted clears that journal)";
        if (!(h.identity == file_.identity()) || h.length != c_.length) {
            refuse(Cause::JournalMismatch, pending + ", but its length has changed since" + forget);
        }
        const std::string otherPassword =
            "is partly transformed by an earlier run that was cut off; only that run's password can "
            "finish it, and this password is not it; nothing was changed";
        if (h.chunk != c_.chunk) {
            refuse(Cause::EarlierRunOtherPassword, otherPassword);
        }
        windowBytes_ = h.windowChunks * c_.chunk;
        lost_ = r.lost;
        const std::uint64_t windowBegin = r.window * windowBytes_;
        const std::uint64_t windowEndAt = std::min(c_.length, windowBegin + windowBytes_);
        const std::vector<ByteRange> pieces =
            windowBegin < c_.length ? c_.pieces(windowBegin, windowEndAt) : std::vector<ByteRange>{};
        if (pieces.empty() || r.before.size() != pieces.size()) {
            refuse(Cause::JournalMismatch, pending + ", which does not fit the file" + forget);
        }

        // The evidence: chunks with both fingerprints tell their state without the password, and
        // transformed once more must give the other one. Outside the journal's window their state
        // is known in advance: a different one means the file was changed since.
        int confirmed = 0;
        int denied = 0;
        bool changed = false;
        // Chunks of one piece with both fingerprints that match neither: torn whatever the password.
        std::vector<std::uint64_t> surelyTorn;
        try {
            auto weigh = [&](const journal::Anchor& anchor) {
                if (anchor.before == anchor.after ||
                    isLost(anchor.chunk * c_.chunk, c_.chunkEnd(anchor.chunk))) {
                    return;
                }
                std::array<char, kMaxChunk> bytes;
                const std::span<char> now = readChunk(anchor.chunk, bytes);
                const std::uint64_t print = journal::fingerprint(now);
                const ChunkState state = print == anchor.before  ? ChunkState::Before
                                         : print == anchor.after ? ChunkState::After
                                                                 : ChunkState::Torn;
                const std::uint64_t window = anchor.chunk / h.windowChunks;
                if (window != r.window) {
                    const ChunkState expected = window < r.window ? ChunkState::After : ChunkState::Before;
                    if (state != expected) {
                        changed = true;
                        return;
                    }
                }
                if (state == ChunkState::Torn) {
                    // (A chunk across a page boundary may be half old, half new: no evidence.)
                    if (c_.pieces(anchor.chunk * c_.chunk, c_.chunkEnd(anchor.chunk)).size() == 1) {
                        surelyTorn.push_back(anchor.chunk);
                    }
                    return;
                }
                transformChunk(anchor.chunk, now);
                const std::uint64_t other = state == ChunkState::Before ? anchor.after : anchor.before;
                ++(journal::fingerprint(now) == other ? confirmed : denied);
            };
            weigh(h.first);
            weigh(h.last);
            for (const journal::Anchor& check : r.checks) {
                weigh(check);
            }
        } catch (const platform::FileError& e) {
            refuse(Cause::Read, "cannot be read: " + systemReason(e) + "; nothing was changed");
        } catch (const ShortRead&) {
            refuse(Cause::JournalMismatch, pending + ", but it is shorter now" + forget);
        }
        if (changed) {
            refuse(Cause::JournalMismatch, pending + ", but the file has changed since (restored from a backup?)" + forget);
        }
        if (denied > 0) {
            refuse(Cause::EarlierRunOtherPassword, otherPassword);
        }

        // Each piece of the window: its old bytes, transformed, or torn.
        std::vector<ChunkState> states;
        states.reserve(pieces.size());
        std::uint64_t transformedBytes = 0;
        try {
            std::vector<std::uint64_t> prints;
            for (std::uint64_t at = windowBegin; at < windowEndAt;) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), windowEndAt - at));
                const std::span<char> bytes(buffer_.data(), n);
                if (file_.readAt(at, bytes) != n) {
                    throw ShortRead{};
                }
                const std::size_t first = states.size();
                prints.clear();
                for (std::size_t k = first; k < pieces.size() && pieces[k].begin < at + n; ++k) {
                    prints.push_back(journal::fingerprint(bytes.subspan(pieces[k].begin - at, pieces[k].end - pieces[k].begin)));
                }
                transformChunk(at / c_.chunk, bytes);
                for (std::size_t k = first; k < first + prints.size(); ++k) {
                    const ByteRange& piece = pieces[k];
                    const std::uint64_t size = piece.end - piece.begin;
                    ChunkState state = ChunkState::Torn;
                    if (isLost(piece.begin, piece.end)) {
                        state = ChunkState::Lost;
                    } else if (prints[k - first] == r.before[k]) {
                        state = ChunkState::Before;
                    } else if (journal::fingerprint(bytes.subspan(piece.begin - at, size)) == r.before[k]) {
                        state = ChunkState::After;
                        transformedBytes += size;
                        ++confirmed;
                    }
                    states.push_back(state);
                }
                at += n;
            }
        } catch (const platform::FileError& e) {
            refuse(Cause::Read, "cannot be read: " + systemReason(e) + "; nothing was changed");
        } catch (const ShortRead&) {
            refuse(Cause::JournalMismatch, pending + ", but it is shorter now" + forget);
        }
        // Unless something confirmed the password, it must not decide anything: a transformed
        // chunk looks torn under another password, and the chunks still to do would be done wrong.
        const bool forward = r.direction == Direction::Forward;
        if (confirmed == 0) {
            bool decides = forward ? windowEndAt < c_.length : windowBegin > 0;
            for (std::size_t k = 0; k < states.size(); ++k) {
                const std::uint64_t index = pieces[k].begin / c_.chunk;
                const bool sure = std::find(surelyTorn.begin(), surelyTorn.end(), index) != surelyTorn.end();
                decides = decides || (states[k] == ChunkState::Torn && !sure) ||
                          (forward && states[k] == ChunkState::Before);
            }
            if (decides) {
                refuse(Cause::EarlierRunOtherPassword, otherPassword + " (or nothing left of the file can confirm it)");
            }
        }

        const std::uint64_t reached = windowBegin + transformedBytes;
        const int percent = static_cast<int>(reached * 100 / c_.length);
        if (forward) {
            tell("an earlier run on " + quoted(fileName_) + " stopped at " + std::to_string(percent) +
                 "%; finishing it");
        } else {
            tell("an earlier run on " + quoted(fileName_) + " was putting the file back when it stopped (" +
                 std::to_string(percent) + "% still to put back); finishing the put-back");
        }
        journal_ = std::move(found->journal);
        record_ = r;
        for (std::size_t k = 0; k < states.size(); ++k) {
            if (states[k] == ChunkState::Torn) {
                addRange(lost_, pieces[k]);
            }
        }

        // The journal's window, piece by piece in the run's direction; torn pieces stay as they are.
        const ChunkState pendingState = forward ? ChunkState::Before : ChunkState::After;
        std::size_t piece = 0;
        try {
            for (std::uint64_t at = windowBegin; at < windowEndAt;) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), windowEndAt - at));
                const std::span<char> bytes(buffer_.data(), n);
                if (file_.readAt(at, bytes) != n) {
                    throw ShortRead{};
                }
                bool changes = false;
                for (std::size_t i = 0; i < n; i += c_.chunk) {
                    const std::uint64_t index = (at + i) / c_.chunk;
                    const std::span<char> chunk = bytes.subspan(i, std::min<std::size_t>(c_.chunk, n - i));
                    std::array<char, kMaxChunk> other;
                    std::copy(chunk.begin(), chunk.end(), other.begin());
                    transformChunk(index, std::span<char>(other.data(), chunk.size()));
                    for (; piece < pieces.size() && pieces[piece].begin < at + i + chunk.size(); ++piece) {
                        if (states[piece] == pendingState) {
                            const std::uint64_t from = pieces[piece].begin - (at + i);
                            std::copy_n(other.begin() + static_cast<std::ptrdiff_t>(from),
                                        pieces[piece].end - pieces[piece].begin,
                                        chunk.begin() + static_cast<std::ptrdiff_t>(from));
                            changes = true;
                        }
                    }
                }
                if (changes) {
                    unsynced_ = true;
                    file_.writeAt(at, bytes);
                }
                at += n;
            }
        } catch (const platform::FileError& e) {
            throw FileTransformError(fileName_, "cannot be written while finishing an earlier run: " + systemReason(e) +
                                         "; its journal is kept, so that a later run with the same password can finish it",
                                     State::Unknown, 0, Cause::Write, lost_);
        } catch (const ShortRead&) {
            throw FileTransformError(fileName_, resized(0, 0).reason, State::Unknown, 0, Cause::Resized, lost_);
        }

        if (!forward) {
            putBackAndThrow({Cause::EarlierPutBackFinished,
                             "was being put back by an earlier run when that run was cut off; this run "
                             "finished the put-back and did nothing more",
                             windowBegin, 0, c_.length});
        }
        const std::uint64_t from = windowEndAt;
        key = keyAt(from);
        run(key, from);
        if (!lost_.empty()) {
            throw FileTransformError(fileName_, "was finished for an earlier run that was cut off", State::TransformedExceptLost,
                                     c_.length, Cause::LostInCrash, lost_);
        }
        return true;
    }

    // The password as the file pass leaves it at `offset` (a chunk boundary, or the end).
    std::string keyAt(std::uint64_t offset) const
    {
        std::string key = c_.keyAtChunk(offset / c_.chunk);
        if (const auto part = static_cast<std::size_t>(offset % c_.chunk); part > 0) {
            std::vector<unsigned char> scratch(part);
            detail::applyKeyStream(scratch.data(), part, reinterpret_cast<unsigned char*>(key.data()), key.size());
        }
        return key;
    }

    const std::filesystem::path& fileName_;
    Chunking c_;
    platform::RandomAccessFile& file_;
    const TransformOptions& options_;
    std::vector<char> buffer_;
    // The next window's record, being taken on a second thread. Last, so that it is waited for
    // before anything it reads goes.
    std::uint64_t aheadWindow_ = 0;
    std::future<journal::Record> ahead_;

    std::uint64_t windowBytes_ = 0;
    bool unsynced_ = false;   // written since the last flush
    std::shared_ptr<journal::JournalStore> store_;
    std::string name_;
    std::unique_ptr<journal::Journal> journal_;
    journal::Record record_;   // the journal's latest, when there is a journal
    std::vector<ByteRange> lost_;
};

} // namespace

FileTransformError::FileTransformError(std::filesystem::path fileName, std::string reason,
                                       FileState state, std::uint64_t transformedUpTo, Cause cause,
                                       std::vector<ByteRange> lost)
    : std::runtime_error(describe(fileName, reason, state, transformedUpTo, cause, lost)),
      fileName_(std::move(fileName)), reason_(std::move(reason)), state_(state),
      transformedUpTo_(transformedUpTo), cause_(cause), lost_(std::move(lost))
{
}

void TransformFile(const std::filesystem::path& fileName, std::string& password,
                   const TransformOptions& options)
{
    if (password.empty()) {
        throw std::invalid_argument("TransformFile: the password is empty");
    }
    if (password.size() > kMaxChunk) {
        throw std::invalid_argument("TransformFile: the password is longer than 4096 bytes");
    }

    std::string mixingKey = MixingKey();
    KeyStreamCipher(password, mixingKey);

    // A file-size limit met during the run is a write error to put back from, not the end of
    // the process.
    const platform::FileSizeLimitIsAnError sizeLimitIsAnError;

    std::unique_ptr<platform::RandomAccessFile> file;
    Chunking chunking;
    try {
        file = options.open(fileName);
        chunking.length = file->size();
    } catch (const platform::FileError& e) {
        if (e.inUse()) {
            throw FileTransformError(fileName, "is " + systemReason(e), State::Unchanged, 0,
                                     Cause::InUse);
        }
        throw FileTransformError(fileName, "cannot be opened: " + systemReason(e), State::Unchanged,
                                 0, Cause::Open);
    }
    // C = 4096 - (L mod P); a file shorter than that is one chunk of its own length.
    const std::uint64_t length = chunking.length;
    chunking.chunk = std::min(kMaxChunk - length % password.size(), std::max<std::uint64_t>(length, 1));
    chunking.scrambled = password;

    Transformer(fileName, std::move(chunking), *file, options).transform(password);

    try {
        file->close();
    } catch (const platform::FileError& e) {
        throw FileTransformError(fileName, "could not be confirmed on the disk: " + systemReason(e),
                                 State::Unknown, length, Cause::Flush);
    }
}

} // namespace cipher
