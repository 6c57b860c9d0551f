#include "cipher/TransformFile.h"

#include "cipher/KeyStream.h"
#include "cipher/KeyStreamCipher.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace cipher {

namespace {

constexpr std::uint64_t kMaxChunk = 4096;
// Several chunks go through one read and one write; the key stream is still drawn chunk by
// chunk, so the bytes are those of a chunk-at-a-time rewrite.
constexpr std::size_t kBatchBytes = 64 * 1024;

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

std::string describe(const std::filesystem::path& fileName, const std::string& reason,
                     FileTransformError::FileState state, std::uint64_t transformedUpTo)
{
    const std::u8string name = fileName.u8string();
    std::string text;
    text.reserve(name.size() + reason.size() + 64);
    text += '"';
    text.append(name.begin(), name.end());
    text += "\": ";
    text += reason;
    if (state == FileTransformError::FileState::Unchanged) {
        text += "; the file is unchanged";
    } else {
        text += "; the file is partly transformed, up to byte offset ";
        text += std::to_string(transformedUpTo);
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
    std::size_t batchBytes() const
    {
        return static_cast<std::size_t>(std::max<std::uint64_t>(1, kBatchBytes / chunk) * chunk);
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

class Transformer {
public:
    Transformer(const std::filesystem::path& fileName, Chunking chunking,
                platform::RandomAccessFile& file)
        : fileName_(fileName), c_(std::move(chunking)), file_(file), buffer_(c_.batchBytes())
    {
    }

    // The file pass. `key` is the scrambled password on entry and leaves fully advanced.
    void run(std::string& key, const TransformOptions& options)
    {
        std::uint64_t offset = 0;
        while (offset < c_.length) {
            const auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>(buffer_.size(), c_.length - offset));
            const std::span<char> bytes(buffer_.data(), n);

            std::size_t got = 0;
            try {
                got = file_.readAt(offset, bytes);
            } catch (const platform::FileError& e) {
                fail("cannot be read: " + std::string(e.what()), offset, false);
            }
            if (got != n) {
                fail("cannot be read: it became shorter while it was being transformed", offset,
                     false);
            }

            transformBatch(bytes, c_.chunk, key);

            try {
                file_.writeAt(offset, bytes);
            } catch (const platform::FileError& e) {
                // Part of this batch may have reached the file: it goes back with the rest.
                fail("cannot be written: " + std::string(e.what()), offset, true, n);
            }
            offset += n;
            if (options.progress) {
                options.progress(offset, c_.length);
            }
        }
    }

private:
    // Puts back what the pass has written before `offset` (and, after a failed write, the batch
    // at `offset` whose bytes are still in the buffer), last batch first, so that should the
    // restore fail too, the transformed part is still one run from the start of the file.
    // Then throws the error that tells which of the two happened.
    [[noreturn]] void fail(const std::string& reason, std::uint64_t offset, bool failedWrite,
                           std::size_t failedBytes = 0)
    {
        using State = FileTransformError::FileState;
        std::uint64_t transformedUpTo = offset;
        try {
            if (failedWrite) {
                transformedUpTo = offset + failedBytes;
                const std::span<char> bytes(buffer_.data(), failedBytes);
                std::string key = c_.keyAtChunk(offset / c_.chunk);
                transformBatch(bytes, c_.chunk, key);
                file_.writeAt(offset, bytes);
                transformedUpTo = offset;
            }
            const std::uint64_t batch = c_.batchBytes();
            while (transformedUpTo > 0) {
                const std::uint64_t start = (transformedUpTo - 1) / batch * batch;
                const auto n = static_cast<std::size_t>(transformedUpTo - start);
                const std::span<char> bytes(buffer_.data(), n);
                if (file_.readAt(start, bytes) != n) {
                    break;
                }
                std::string key = c_.keyAtChunk(start / c_.chunk);
                transformBatch(bytes, c_.chunk, key);
                file_.writeAt(start, bytes);
                transformedUpTo = start;
            }
        } catch (const platform::FileError&) {
            // The restore stopped here; transformedUpTo says how far the damage reaches.
        }
        const State state = transformedUpTo == 0 ? State::Unchanged : State::PartlyTransformed;
        throw FileTransformError(fileName_, reason, state, transformedUpTo);
    }

    const std::filesystem::path& fileName_;
    Chunking c_;
    platform::RandomAccessFile& file_;
    std::vector<char> buffer_;
};

} // namespace

FileTransformError::FileTransformError(std::filesystem::path fileName, std::string reason,
                                       FileState state, std::uint64_t transformedUpTo)
    : std::runtime_error(describe(fileName, reason, state, transformedUpTo)),
      fileName_(std::move(fileName)), reason_(std::move(reason)), state_(state),
      transformedUpTo_(transformedUpTo)
{
}

void TransformFile(const std::filesystem::path& fileName, std::string& password,
                   const TransformOptions& options)
{
    using State = FileTransformError::FileState;
    if (password.empty()) {
        throw std::invalid_argument("TransformFile: the password is empty");
    }
    if (password.size() > kMaxChunk) {
        throw std::invalid_argument("TransformFile: the password is longer than 4096 bytes");
    }

    std::string mixingKey = MixingKey();
    KeyStreamCipher(password, mixingKey);

    std::unique_ptr<platform::RandomAccessFile> file;
    Chunking chunking;
    try {
        file = options.open(fileName);
        chunking.length = file->size();
    } catch (const platform::FileError& e) {
        throw FileTransformError(fileName, "cannot be opened: " + std::string(e.what()),
                                 State::Unchanged, 0);
    }
    // C = 4096 - (L mod P); a file shorter than that is one chunk of its own length.
    const std::uint64_t length = chunking.length;
    chunking.chunk = std::min(kMaxChunk - length % password.size(), std::max<std::uint64_t>(length, 1));
    chunking.scrambled = password;

    Transformer(fileName, std::move(chunking), *file).run(password, options);

    try {
        file->close();
    } catch (const platform::FileError& e) {
        throw FileTransformError(fileName, "cannot be closed: " + std::string(e.what()),
                                 State::PartlyTransformed, length);
    }
}

} // namespace cipher
