// The crash journal on the disk: its size, the bounds its reader keeps against a journal that
// claims more than it holds, and a journal of another format.

#include "cipher/FileKeyStream.h"
#include "rewrite/journal/Fingerprints.h"
#include "rewrite/journal/InterruptedRuns.h"
#include "rewrite/journal/Journal.h"
#include "rewrite/TransformFile.h"

#include "ReferenceCipher.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/ForwardingStore.h"
#include "tests/support/SameBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

// xxHash's plainest code, to check the program's fingerprints against.
#define XXH_INLINE_ALL
#define XXH_VECTOR 0   // XXH_SCALAR
#include <xxhash.h>

#include <algorithm>
#include <atomic>

namespace fs = std::filesystem;
using Cause = rewrite::FileTransformError::Cause;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Little-endian fields, as the journal holds them.
void putLE(std::string& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// The checksum of a header or record: XXH3 of everything after the checksum's own eight bytes.
void seal(std::string& bytes)
{
    const std::uint64_t sum = rewrite::journal::fingerprint(std::span<const char>(bytes).subspan(8));
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    }
}

std::uint64_t roundUp64(std::uint64_t n)
{
    return (n + 63) / 64 * 64;
}

// The journals of a folder, each file wrapped so that the largest single read from any of them is
// known: what the reader asked the system for, and so at least what it allocated for it.
class MeasuringStore final : public rewrite::journal::JournalStore {
public:
    explicit MeasuringStore(fs::path folder) : inner_(rewrite::journal::folderStore(std::move(folder))) {}

    std::atomic<std::size_t> largestRead{0};

    fs::path folder() const override { return inner_->folder(); }
    std::unique_ptr<platform::RandomAccessFile> create(const std::string& name) override
    {
        return measured(inner_->create(name));
    }
    std::unique_ptr<platform::RandomAccessFile> open(const std::string& name) override
    {
        return measured(inner_->open(name));
    }
    std::unique_ptr<platform::RandomAccessFile> openForReading(const std::string& name) override
    {
        return measured(inner_->openForReading(name));
    }
    void rename(const std::string& from, const std::string& to) override { inner_->rename(from, to); }
    void remove(const std::string& name) override { inner_->remove(name); }
    void sync() override { inner_->sync(); }
    std::vector<std::string> names() override { return inner_->names(); }

private:
    class File final : public testsupport::ForwardingFile {
    public:
        File(std::unique_ptr<platform::RandomAccessFile> real, std::atomic<std::size_t>& largest)
            : ForwardingFile(std::move(real)), largest_(largest)
        {
        }
        std::size_t readAt(std::uint64_t offset, std::span<char> buffer) override
        {
            std::size_t seen = largest_;
            while (buffer.size() > seen && !largest_.compare_exchange_weak(seen, buffer.size())) {
            }
            return real().readAt(offset, buffer);
        }

    private:
        std::atomic<std::size_t>& largest_;
    };
    std::unique_ptr<platform::RandomAccessFile> measured(std::unique_ptr<platform::RandomAccessFile> file)
    {
        if (!file) {
            return file;
        }
        return std::make_unique<File>(std::move(file), largestRead);
    }

    std::shared_ptr<rewrite::journal::JournalStore> inner_;
};

// A journal for a file of `length` bytes in chunks of `chunk`, in windows of `windowChunks`,
// whose record in slot 0 claims `claimed` bytes. Both slots are there at the size the header asks
// for, so a reader gets as far as the record; `magic` names the format.
std::string journalClaiming(std::uint64_t length, std::uint64_t chunk, std::uint64_t windowChunks,
                            std::uint64_t claimed, const std::string& magic = "BMXJRNL2")
{
    const std::string path = "/x";
    std::string header;
    putLE(header, 0, 8);
    header += magic;
    putLE(header, 120 + path.size(), 4);
    putLE(header, path.size(), 4);
    putLE(header, 1, 8);   // device
    putLE(header, 2, 8);   // index
    putLE(header, length, 8);
    putLE(header, chunk, 8);
    putLE(header, windowChunks, 8);
    const std::uint64_t lastChunk = (length + chunk - 1) / chunk - 1;
    for (const std::uint64_t c : {std::uint64_t{0}, std::uint64_t{11}, std::uint64_t{12}, lastChunk,
                                  std::uint64_t{13}, std::uint64_t{14}}) {
        putLE(header, c, 8);   // the first and last chunk's anchors
    }
    putLE(header, 1, 4);   // an encode
    putLE(header, 0, 4);
    header += path;
    seal(header);
    std::string journal = header;
    journal.resize(roundUp64(header.size()), '\0');
    std::string record;
    putLE(record, 0, 8);
    putLE(record, 0x52584D42, 4);   // "BMXR"
    putLE(record, claimed, 4);
    putLE(record, 1, 8);            // sequence
    putLE(record, 1, 4);            // going forward
    record.resize(72, '\0');
    journal += record;
    // Two slots of 448 bytes: a window of one chunk.
    journal.resize(roundUp64(header.size()) + 2 * 448, '\0');
    return journal;
}

// A journal that claims sizes it does not hold (a record of 280 MiB in a journal of 1 KiB, on a
// file of 1 byte) is read with small reads only, and refuses the run on its file as damaged (J9).
TEST(JournalFormat, AJournalThatClaimsMoreThanItHoldsIsReadWithSmallReads)
{
    testsupport::TempDir dir;
    const fs::path file = dir.file("one byte.bin");
    writeFile(file, "x");
    const auto identity = platform::identityOf(file);
    ASSERT_TRUE(identity);
    const fs::path state = dir.file("state");
    fs::create_directory(state);
    const std::string name = rewrite::journal::journalName(*identity);
    const std::string hostile = journalClaiming(1, 1, 1, 293617728);
    ASSERT_EQ(hostile.size(), 1024u);
    writeFile(state / name, hostile);

    const auto store = std::make_shared<MeasuringStore>(state);
    const auto runs = rewrite::journal::listInterruptedRuns(*store);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(runs[0].verdict);
    EXPECT_EQ(runs[0].verdict->kind, rewrite::journal::Verdict::Kind::Unreadable);

    rewrite::TransformOptions options;
    options.journalStore = store;
    std::string password = "secret";
    try {
        rewrite::TransformFile(file, password, options);
        ADD_FAILURE() << "ran beside a journal that cannot be read";
    } catch (const rewrite::FileTransformError& e) {
        EXPECT_EQ(e.cause(), Cause::JournalRefused) << e.what();
    }
    EXPECT_EQ(readFile(file), "x");
    EXPECT_LE(store->largestRead.load(), std::size_t{64 * 1024 + 120}) << "no read larger than a header";
}

// The journal of a run cut off part way, with its magic changed to that of the draft format no
// release wrote ("BMXJRNL1"): it is not this program's, so the run on its file is refused, with
// any password, and nothing is changed until it is cleared.
TEST(JournalFormat, AJournalOfAnotherFormatIsRefusedAsDamaged)
{
    testsupport::TempDir dir;
    const fs::path file = dir.file("older.bin");
    const std::string original = testsupport::patternBytes(64 * 4096 + 100);
    writeFile(file, original);
    const fs::path state = dir.file("state");
    rewrite::TransformOptions options;
    options.batchBytes = 4096;
    options.journalWindowBytes = 8 * 4096;
    options.journalStore = rewrite::journal::folderStore(state);
    options.kind = rewrite::RunKind::Encode;
    options.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
        return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 11);
    };
    std::string password = "Pa55word";
    EXPECT_THROW(rewrite::TransformFile(file, password, options), testsupport::Killed);

    const std::string name = options.journalStore->names().at(0);
    std::string older = readFile(state / name);
    older.replace(8, 8, "BMXJRNL1");
    seal(older);
    writeFile(state / name, older);
    const std::string cutOff = readFile(file);

    rewrite::TransformOptions again;
    again.journalStore = options.journalStore;
    again.kind = rewrite::RunKind::Decode;
    for (const std::string& anyPassword : {std::string("0ther-word"), std::string("Pa55word")}) {
        std::string working = anyPassword;
        try {
            rewrite::TransformFile(file, working, again);
            ADD_FAILURE() << "ran beside a journal of another format";
        } catch (const rewrite::FileTransformError& e) {
            EXPECT_EQ(e.cause(), Cause::JournalRefused) << e.what();
            EXPECT_EQ(e.fileState(), rewrite::FileTransformError::FileState::Unchanged);
        }
        EXPECT_TRUE(testsupport::sameBytes(readFile(file), cutOff));
    }
    EXPECT_EQ(options.journalStore->names(), std::vector<std::string>{name}) << "kept until it is cleared";
}

// The file's birth mark sits in the header where journals written before it held a reserved field,
// always 0: such a journal reads as one whose file system keeps no birth time, and its cut-off run
// is finished as before.
TEST(JournalFormat, AJournalWithoutABirthMarkIsFinishedAsBefore)
{
    testsupport::TempDir dir;
    const fs::path file = dir.file("earlier.bin");
    const std::string original = testsupport::patternBytes(64 * 4096 + 100);
    writeFile(file, original);
    const fs::path state = dir.file("state");
    rewrite::TransformOptions options;
    options.batchBytes = 4096;
    options.journalWindowBytes = 8 * 4096;
    options.journalStore = rewrite::journal::folderStore(state);
    options.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
        return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 11);
    };
    std::string password = "Pa55word";
    EXPECT_THROW(rewrite::TransformFile(file, password, options), testsupport::Killed);

    const std::string name = options.journalStore->names().at(0);
    std::string journal = readFile(state / name);
    const auto field = [&](std::size_t at, int size) {
        std::uint64_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(journal[at + i]);
        }
        return value;
    };
    if (platform::openExistingForReading(file)->birthTime()) {
        EXPECT_NE(field(116, 4), 0u) << "the file's birth mark is kept";
    }
    const auto headerSize = static_cast<std::size_t>(field(16, 4));
    std::string header = journal.substr(0, headerSize);
    header.replace(116, 4, 4, '\0');
    seal(header);
    journal.replace(0, headerSize, header);
    writeFile(state / name, journal);

    rewrite::TransformOptions again;
    again.journalStore = options.journalStore;
    password = "Pa55word";
    const rewrite::TransformResult result = rewrite::TransformFile(file, password, again);
    EXPECT_EQ(result.finishedEarlierRun, rewrite::RunKind::Transform);
    EXPECT_TRUE(testsupport::sameBytes(readFile(file), reference::transformedBytes(original, "Pa55word")));
    EXPECT_TRUE(options.journalStore->names().empty());
}

// A fingerprint is XXH3's 64-bit hash, whichever instructions the processor offers: the same as
// xxHash's scalar code gives, for lengths on either side of its internal block sizes.
TEST(JournalFormat, FingerprintsAreXxh3WhateverTheProcessor)
{
    const std::string bytes = testsupport::randomBytes(70000, 5);
    for (const std::size_t length : {0u, 1u, 16u, 17u, 128u, 129u, 240u, 241u, 1023u, 1024u, 1025u, 4093u, 4096u,
                                     65536u, 70000u}) {
        EXPECT_EQ(rewrite::journal::fingerprint(std::span<const char>(bytes.data(), length)),
                  XXH3_64bits(bytes.data(), length))
            << length << " bytes";
    }
}

// Every header the writer makes, the reader accepts: for every length from 1 byte up to the
// chunks, pages and windows of a large file, and for passwords of every length (J9).
TEST(JournalFormat, TheReaderAcceptsEveryBoundTheWriterKeeps)
{
    std::vector<std::uint64_t> lengths;
    for (std::uint64_t length = 1; length <= 3 * 4096 + 5; ++length) {
        lengths.push_back(length);
    }
    for (std::uint64_t power = std::uint64_t{1} << 14; power <= std::uint64_t{1} << 42; power <<= 1) {
        for (const std::uint64_t near : {power - 1, power, power + 1, power * 3 / 2}) {
            lengths.push_back(near);
        }
    }
    for (const std::size_t passwordLength : {1u, 3u, 7u, 24u, 4096u}) {
        for (const std::uint64_t length : lengths) {
            const std::uint64_t chunk = cipher::chunkLength(length, passwordLength);
            const rewrite::Layout layout(length, chunk);
            rewrite::journal::Header header;
            header.length = length;
            header.chunk = chunk;
            header.windowChunks = layout.windowChunks();
            header.last.chunk = layout.chunks() - 1;
            ASSERT_TRUE(rewrite::journal::fits(header))
                << "length " << length << ", password of " << passwordLength << ": " << header.windowChunks
                << " chunks of " << chunk << " a window";
        }
    }
}

// A journal is sized by the file's own window: a small file gets a small journal, on every file
// system (its apparent size, as ls -l shows it, not only the blocks it takes).
TEST(JournalFormat, AJournalIsAsSmallAsItsFile)
{
    struct Case {
        std::size_t length;
        std::uint64_t largest;
    };
    const Case cases[] = {
        {1, 1200}, {2, 1200}, {10, 1200}, {100, 1200}, {4096, 1200}, {100000, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        testsupport::TempDir dir;
        const fs::path file = dir.file("small.bin");
        writeFile(file, testsupport::randomBytes(c.length, 1));
        const fs::path state = dir.file("state");
        std::uint64_t seen = 0;
        rewrite::TransformOptions options;
        options.journalStore = rewrite::journal::folderStore(state);
        options.batchBytes = 4096;
        options.progress = [&](std::uint64_t, std::uint64_t) {
            for (const auto& entry : fs::directory_iterator(state)) {
                seen = std::max<std::uint64_t>(seen, entry.file_size());
            }
        };
        std::string password = "password";
        rewrite::TransformFile(file, password, options);
        EXPECT_GT(seen, 0u) << "no journal seen during the run";
        EXPECT_LE(seen, c.largest);
    }
}

} // namespace

// Batches keep spare journal files only where a journal file open as one can be renamed.
#ifndef _WIN32
namespace {

// The journals of a folder, where a draft is made of another journal's file (as a batch makes its
// runs' drafts of the journals of runs that have ended): renamed, and opened as it is.
class MadeOfAnotherStore final : public testsupport::ForwardingStore {
public:
    MadeOfAnotherStore(const fs::path& folder, std::string earlier)
        : ForwardingStore(rewrite::journal::folderStore(folder)), earlier_(std::move(earlier))
    {
    }
    std::unique_ptr<platform::RandomAccessFile> create(const std::string& name) override
    {
        real().rename(earlier_, name);
        return real().open(name);
    }

private:
    std::string earlier_;
};

} // namespace

// A journal made in the file of an earlier journal of the same shape (a file as long, under a path
// as long), whose records are further on: the new journal reads as itself, its first record, and
// a run cut off under it is finished as one whole run would have left the file.
TEST(JournalFormat, AJournalMadeInAnEarlierJournalsFileKeepsNothingOfIt)
{
    testsupport::TempDir dir;
    const fs::path state = dir.file("state");
    const std::string original = testsupport::patternBytes(64 * 4096);
    rewrite::TransformOptions options;
    options.batchBytes = 4096;
    options.journalWindowBytes = 8 * 4096;
    options.journalStore = rewrite::journal::folderStore(state);

    const fs::path first = dir.file("a.bin");
    writeFile(first, original);
    rewrite::TransformOptions killed = options;
    killed.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
        return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 30);
    };
    std::string password = "Pa55word";
    EXPECT_THROW(rewrite::TransformFile(first, password, killed), testsupport::Killed);
    const std::string earlier = rewrite::journal::journalName(*platform::identityOf(first));
    const auto earlierFound = rewrite::journal::Journal::inspect(*options.journalStore, earlier);
    ASSERT_TRUE(earlierFound && earlierFound->readable());
    ASSERT_GT(earlierFound->record->sequence, 2u) << "the earlier journal's records are further on";

    const fs::path second = dir.file("b.bin");
    writeFile(second, original);
    killed.journalStore = std::make_shared<MadeOfAnotherStore>(state, earlier);
    killed.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
        return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 2);
    };
    password = "Pa55word";
    EXPECT_THROW(rewrite::TransformFile(second, password, killed), testsupport::Killed);
    const std::string name = rewrite::journal::journalName(*platform::identityOf(second));
    const auto found = rewrite::journal::Journal::inspect(*options.journalStore, name);
    ASSERT_TRUE(found && found->readable());
    EXPECT_EQ(found->header->path, rewrite::journal::recordedPath(second));
    EXPECT_EQ(found->record->sequence, 1u) << "read an earlier journal's record";
    EXPECT_EQ(found->record->window, 0u);

    password = "Pa55word";
    rewrite::TransformFile(second, password, options);
    EXPECT_TRUE(testsupport::sameBytes(readFile(second), reference::transformedBytes(original, "Pa55word")));
    EXPECT_FALSE(rewrite::journal::Journal::inspect(*options.journalStore, name)) << "its journal is removed";
}
#endif
