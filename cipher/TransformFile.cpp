#include "cipher/TransformFile.h"

#include "cipher/KeyStream.h"
#include "cipher/KeyStreamCipher.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace cipher {

namespace {

using State = FileTransformError::FileState;
using Cause = FileTransformError::Cause;

constexpr std::uint64_t kMaxChunk = 4096;
// Many chunks go through one read and one write; the key stream is still drawn chunk by chunk,
// so the bytes are those of a chunk-at-a-time rewrite.
constexpr std::size_t kBatchBytes = 1024 * 1024;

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
                     State state, std::uint64_t transformedUpTo, Cause cause)
{
    std::string text = quoted(fileName) + ' ' + reason;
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
        break;
    case State::Unknown:
        text += "; the file may be partly transformed";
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

class Transformer {
public:
    Transformer(const std::filesystem::path& fileName, Chunking chunking,
                platform::RandomAccessFile& file, const TransformOptions& options)
        : fileName_(fileName), c_(std::move(chunking)), file_(file), options_(options),
          buffer_(static_cast<std::size_t>(
              std::min(c_.batchBytes(options.batchBytes), std::max<std::uint64_t>(c_.length, 1))))
    {
    }

    // The file pass. `key` is the scrambled password on entry and leaves fully advanced.
    // Returns once every byte is written and on the disk; otherwise puts the file back and
    // throws.
    void run(std::string& key)
    {
        std::uint64_t offset = 0;
        while (offset < c_.length) {
            if (stopRequest() != StopRequest::None) {
                putBackAndThrow(stopped(offset));
            }
            const auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>(buffer_.size(), c_.length - offset));
            const std::span<char> bytes(buffer_.data(), n);

            std::size_t got = 0;
            try {
                got = file_.readAt(offset, bytes);
            } catch (const platform::FileError& e) {
                putBackAndThrow({Cause::Read, "cannot be read: " + systemReason(e), offset, 0, c_.length});
            }
            if (got != n) {
                putBackAndThrow(resized(offset, 0));
            }

            transformBatch(bytes, c_.chunk, key);

            // Never write where the file no longer reaches: that would lengthen it again and
            // leave a hole for the put-back to fill with key stream.
            if (lengthNow() != c_.length) {
                putBackAndThrow(resized(offset, 0));
            }
            try {
                file_.writeAt(offset, bytes);
            } catch (const platform::FileError& e) {
                putBackAndThrow({Cause::Write, "cannot be written: " + systemReason(e), offset,
                                 std::min(e.bytesDone(), n), c_.length});
            }
            if (lengthNow() != c_.length) {
                putBackAndThrow(resized(offset, n));
            }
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
            throw FileTransformError(fileName_, "could not be confirmed on the disk: " + systemReason(e),
                                     State::Unknown, c_.length, Cause::Flush);
        }
    }

private:
    StopRequest stopRequest() const { return options_.stop ? options_.stop() : StopRequest::None; }

    Stop stopped(std::uint64_t done) const
    {
        return {Cause::Stopped, "was interrupted", done, 0, c_.length};
    }

    // The file's length now; a failure to learn it counts as a change.
    std::uint64_t lengthNow()
    {
        try {
            return file_.size();
        } catch (const platform::FileError&) {
            return c_.length == 0 ? 1 : 0;
        }
    }

    Stop resized(std::uint64_t done, std::size_t landed)
    {
        const std::uint64_t now = lengthNow();
        std::string reason = now < c_.length ? "was cut by another program during the run"
                                             : "was made longer by another program during the run";
        reason += " (from " + std::to_string(c_.length) + " to " + std::to_string(now) + " bytes)";
        return {Cause::Resized, std::move(reason), done, landed, now};
    }

    // Puts back every transformed byte that lies within the file's current length: first the
    // part of the failed batch that reached the file (its bytes are still in the buffer), then
    // the batches before it, last first, so that at every moment the transformed bytes are one
    // run from the start of the file. Then throws the error that tells how far that got.
    [[noreturn]] void putBackAndThrow(const Stop& stop)
    {
        const std::uint64_t limit = std::min(stop.lengthNow, c_.length);
        std::uint64_t transformedUpTo = stop.done;   // [0, transformedUpTo) is transformed
        State state = State::PartlyTransformed;
        try {
            if (stop.landed > 0 && stop.done < limit) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(stop.landed, limit - stop.done));
                transformedUpTo = stop.done + n;
                std::span<char> bytes(buffer_.data(), n);
                std::vector<char> transformed(bytes.begin(), bytes.end());
                std::string key = c_.keyAtChunk(stop.done / c_.chunk);
                transformBatch(bytes, c_.chunk, key);
                putBackRun(stop.done, bytes, transformed, transformedUpTo);
            }
            transformedUpTo = std::min(stop.done, limit);
            const std::uint64_t batch = buffer_.size();
            while (transformedUpTo > 0) {
                if (stopRequest() == StopRequest::Abandon) {
                    break;
                }
                const std::uint64_t start = (transformedUpTo - 1) / batch * batch;
                const auto n = static_cast<std::size_t>(transformedUpTo - start);
                const std::span<char> bytes(buffer_.data(), n);
                if (file_.readAt(start, bytes) != n) {
                    break;   // cut again meanwhile: what it still holds is reported below
                }
                std::vector<char> transformed(bytes.begin(), bytes.end());
                std::string key = c_.keyAtChunk(start / c_.chunk);
                transformBatch(bytes, c_.chunk, key);
                putBackRun(start, bytes, transformed, transformedUpTo);
            }
        } catch (const platform::FileError&) {
            // The put-back stopped here; transformedUpTo says how far the change reaches.
        } catch (const UnknownState&) {
            state = State::Unknown;
        }
        if (state != State::Unknown && transformedUpTo == 0) {
            state = State::Unchanged;
        }
        throw FileTransformError(fileName_, stop.reason, state, transformedUpTo, stop.cause);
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

    const std::filesystem::path& fileName_;
    Chunking c_;
    platform::RandomAccessFile& file_;
    const TransformOptions& options_;
    std::vector<char> buffer_;
};

} // namespace

FileTransformError::FileTransformError(std::filesystem::path fileName, std::string reason,
                                       FileState state, std::uint64_t transformedUpTo, Cause cause)
    : std::runtime_error(describe(fileName, reason, state, transformedUpTo, cause)),
      fileName_(std::move(fileName)), reason_(std::move(reason)), state_(state),
      transformedUpTo_(transformedUpTo), cause_(cause)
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

    Transformer(fileName, std::move(chunking), *file, options).run(password);

    try {
        file->close();
    } catch (const platform::FileError& e) {
        throw FileTransformError(fileName, "could not be confirmed on the disk: " + systemReason(e),
                                 State::Unknown, length, Cause::Flush);
    }
}

} // namespace cipher
