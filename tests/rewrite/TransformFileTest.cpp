#include "rewrite/journal/Journal.h"
#include "rewrite/TransformFile.h"

#include "ReferenceCipher.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/SameBytes.h"
#include "tests/support/SwapAtOpen.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using rewrite::FileTransformError;
using rewrite::TransformFile;
using State = rewrite::FileTransformError::FileState;

namespace {

std::string passwordOfLength(std::size_t p)
{
    std::string s;
    for (std::size_t i = 0; i < p; ++i) {
        s.push_back(static_cast<char>("Brindlemox-0123456789?!~"[i % 24] + i / 24));
    }
    return s;
}

using testsupport::randomBytes;
using testsupport::sameBytes;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// ---------------------------------------------------------------------------------------------
// The bytes on disk, for the chunk layouts that matter.

struct Layout {
    std::uint64_t length;
    std::size_t passwordLength;
};

class TransformFileLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(TransformFileLayouts, WritesTheClosedFormBytesAndRestores)
{
    const auto [length, p] = GetParam();
    TempDir dir;
    const fs::path file = dir.file("data.bin");
    const std::string original = randomBytes(length, static_cast<unsigned>(length * 31 + p));
    writeFile(file, original);
    const std::string password = passwordOfLength(p);

    std::string working = password;
    TransformFile(file, working);

    EXPECT_TRUE(sameBytes(readFile(file), reference::transformedBytes(original, password)));
    // The caller's variable is left scrambled and advanced by the whole file pass.
    EXPECT_EQ(working, reference::FileKeyStream(password, length).advancedPassword());

    std::string again = password;
    TransformFile(file, again);
    EXPECT_TRUE(sameBytes(readFile(file), original));
}

INSTANTIATE_TEST_SUITE_P(
    Chunking, TransformFileLayouts,
    ::testing::Values(
        Layout{10000, 8},    // C = 4096: 4096, 4096, 1808
        Layout{10000, 7},    // C = 4092: 4092, 4092, 1816
        Layout{12289, 3},    // C = 4095: three full chunks and one of 4
        Layout{4096, 8},     // exactly one chunk
        Layout{8192, 8},     // two full chunks, no third read
        Layout{4095, 10},    // C = 4091: 4091 and 4
        Layout{8190, 3},     // P does not divide 4096: u = 1366 at the start of chunk two
        Layout{4073, 24},    // C = 4073 for the longest password: one full chunk
        Layout{300000, 24},  // many chunks, C = 4096 - 0, several read/write runs
        Layout{262147, 5},   // C = 4094: runs of whole chunks that do not fill 64 KiB evenly
        Layout{5000, 4096},  // the longest password accepted: C = 4096 - 904
        // Shorter than one chunk: one chunk of the file's own length.
        Layout{0, 3}, Layout{1, 3}, Layout{2, 24}, Layout{100, 7}, Layout{4072, 24}),
    [](const auto& info) {
        return "L" + std::to_string(info.param.length) + "_P" + std::to_string(info.param.passwordLength);
    });

TEST(TransformFile, SecondChunkStartsAtPasswordPositionOne)
{
    // P = 3, L = 8190: C = 4096, position 1 is used 1366 times per chunk; the first byte of the
    // second chunk combines with s(1) advanced 1366 times, not with position 2.
    const std::string password = "abc";
    const reference::FileKeyStream stream(password, 8190);
    ASSERT_EQ(stream.chunkLength(), 4096u);
    TempDir dir;
    const fs::path file = dir.file("zeros.bin");
    writeFile(file, std::string(8190, '\0'));
    std::string working = password;
    TransformFile(file, working);
    const auto s1 = static_cast<unsigned char>(stream.scrambled()[0]);
    EXPECT_EQ(static_cast<unsigned char>(readFile(file)[4096]), (s1 + 13 * (1366 % 255)) % 255);
}

TEST(TransformFile, OtherPasswordGivesOtherBytesOfTheSameLength)
{
    TempDir dir;
    const fs::path file = dir.file("doc.txt");
    const std::string original = randomBytes(9000, 7);
    writeFile(file, original);
    std::string first = "secret";
    TransformFile(file, first);
    const std::string encoded = readFile(file);

    std::string wrong = "Secret";
    TransformFile(file, wrong);
    const std::string decodedWrong = readFile(file);
    EXPECT_EQ(decodedWrong.size(), original.size());
    EXPECT_NE(decodedWrong, original);
    EXPECT_NE(decodedWrong, encoded);
}

TEST(TransformFile, ReusedPasswordVariableDoesNotRestore)
{
    TempDir dir;
    const fs::path file = dir.file("doc.txt");
    const std::string original = randomBytes(5000, 8);
    writeFile(file, original);
    std::string password = "reused";
    TransformFile(file, password);
    ASSERT_NE(password, "reused");
    TransformFile(file, password);   // the scrambled, advanced variable
    EXPECT_NE(readFile(file), original);
}

TEST(TransformFile, BadPasswordsAreRefusedBeforeAnythingIsOpened)
{
    TempDir dir;
    const fs::path file = dir.file("keep.bin");
    const std::string original = randomBytes(5000, 9);
    writeFile(file, original);
    int opens = 0;
    rewrite::TransformOptions options;
    options.open = [&](const fs::path& p) {
        ++opens;
        return platform::openExistingForUpdate(p);
    };
    for (std::string password : {std::string(), std::string(4097, 'x')}) {
        const std::string before = password;
        EXPECT_THROW(TransformFile(file, password, options), std::invalid_argument);
        EXPECT_EQ(password, before);
    }
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(readFile(file), original);
}

TEST(TransformFile, MissingFileFailsNamingItAndIsNotCreated)
{
    TempDir dir;
    const fs::path file = dir.file("no such file.bin");
    std::string password = "secret";
    try {
        TransformFile(file, password);
        FAIL() << "no error";
    } catch (const FileTransformError& e) {
        EXPECT_EQ(e.fileState(), State::Unchanged);
        EXPECT_EQ(e.fileName(), file);
        EXPECT_EQ(e.cause(), FileTransformError::Cause::Open);
        EXPECT_FALSE(e.systemReason().empty());
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST(TransformFile, DirectoryIsRefused)
{
    TempDir dir;
    std::string password = "secret";
    EXPECT_THROW(TransformFile(dir.file(""), password), FileTransformError);
}

// What the file layer knows of a refused open (a guard's refusal, another program's hold) reaches
// the facts of the run, and the file is left as it was.
TEST(TransformFile, ARefusedOpenKeepsWhatTheSystemKnowsOfIt)
{
    using Refusal = platform::FileError::Refusal;
    using Cause = FileTransformError::Cause;
    using Detail = FileTransformError::Detail;
    const struct {
        Refusal refusal;
        Cause cause;
        Detail detail;
    } cases[] = {
        {Refusal::Guarded, Cause::Open, Detail::Guarded},
        {Refusal::OpenElsewhere, Cause::InUse, Detail::OpenElsewhere},
        {Refusal::None, Cause::Open, Detail::None},
    };
    TempDir dir;
    const fs::path file = dir.file("letter.docx");
    const std::string original = randomBytes(5000, 4);
    writeFile(file, original);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.refusal));
        rewrite::TransformOptions options;
        options.open = [&](const fs::path&) -> std::unique_ptr<platform::RandomAccessFile> {
            throw platform::FileError::refusedError(c.refusal, "Access is denied.");
        };
        std::string password = "secret";
        try {
            TransformFile(file, password, options);
            ADD_FAILURE() << "no error";
        } catch (const FileTransformError& e) {
            EXPECT_EQ(e.cause(), c.cause);
            EXPECT_EQ(e.detail(), c.detail);
            EXPECT_EQ(e.fileState(), State::Unchanged);
            EXPECT_EQ(e.systemReason(), "Access is denied.");
        }
    }
    EXPECT_EQ(readFile(file), original);
}

// ---------------------------------------------------------------------------------------------
// Faults part way. A real file underneath, with reads or writes that fail on demand.

struct Faults {
    int failReadCall = -1;          // 0-based count of readAt calls
    int failWriteCall = -1;         // 0-based count of writeAt calls
    std::size_t partialWrite = 0;   // bytes of the failing write that still reach the file
    int failEveryWriteFrom = -1;    // from this write on, every write fails (a failing restore)
    bool shrinkAfterFirstRead = false;
    // A full disk under a sparse file: bytes from this offset on cannot be stored, bytes before
    // it (blocks already there) can. A write across it lands the part before it, then fails.
    std::uint64_t roomBelow = UINT64_MAX;
    int resizeAfterWriteCall = -1;  // another program resizes the file after this write
    std::uint64_t resizeTo = 0;
    bool failSync = false;
};

class FaultyFile final : public testsupport::ForwardingFile {
public:
    FaultyFile(std::unique_ptr<platform::RandomAccessFile> real, Faults faults, const fs::path& path)
        : ForwardingFile(std::move(real)), faults_(faults), path_(path)
    {
        reads.failAt(faults.failReadCall);
        writes.failAt(faults.failWriteCall);
        writes.failFrom(faults.failEveryWriteFrom);
        if (faults.failSync) {
            syncs.failFrom(0);
        }
        ++live;
    }
    ~FaultyFile() override
    {
        --live;
        if (closed_) {
            ++releasedClosed;
        }
    }
    FaultyFile(const FaultyFile&) = delete;
    FaultyFile& operator=(const FaultyFile&) = delete;
    std::size_t readAt(std::uint64_t offset, std::span<char> buffer) override
    {
        const bool first = reads.calls() == 0;
        const std::size_t got = ForwardingFile::readAt(offset, buffer);
        if (first && faults_.shrinkAfterFirstRead) {
            fs::resize_file(path_, fs::file_size(path_) / 2);
        }
        return got;
    }
    void writeAt(std::uint64_t offset, std::span<const char> data) override
    {
        const int call = writes.calls();
        const bool fails = writes.fails();
        if (offset + data.size() > faults_.roomBelow) {
            const std::size_t landed =
                offset >= faults_.roomBelow ? 0 : static_cast<std::size_t>(faults_.roomBelow - offset);
            real().writeAt(offset, data.first(landed));
            throw testsupport::injectedDiskFull(landed);
        }
        if (fails) {
            std::size_t landed = 0;
            if (call == faults_.failWriteCall && faults_.partialWrite > 0) {
                landed = std::min(faults_.partialWrite, data.size());
                real().writeAt(offset, data.first(landed));
            }
            throw testsupport::injectedDiskFull(landed);
        }
        real().writeAt(offset, data);
        if (call == faults_.resizeAfterWriteCall) {
            resizeOutside(faults_.resizeTo);
        }
    }
    void close() override
    {
        closed_ = true;
        if (onClose) {
            onClose(*this);
        }
        ForwardingFile::close();
    }
    std::function<void(const FaultyFile&)> onClose;

    // The files the engine holds now, and those it let go of after closing them. A failed run
    // lets go of its file without closing it first; either way none is held once the call ends.
    static inline int live = 0;
    static inline int releasedClosed = 0;

private:
    // What another program does: truncate(1), or an append that fills up to `length`.
    void resizeOutside(std::uint64_t length)
    {
        const std::uint64_t now = fs::file_size(path_);
        if (length < now) {
            fs::resize_file(path_, length);
        } else {
            std::ofstream out(path_, std::ios::binary | std::ios::app);
            const std::string tail(static_cast<std::size_t>(length - now), 'T');
            out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        }
    }

    std::unique_ptr<platform::RandomAccessFile> real_;
    Faults faults_;
    fs::path path_;
    bool closed_ = false;
};

struct FaultCase {
    const char* name;
    Faults faults;
    const char* reason = "injected";   // what the message must say of the cause
};

class TransformFileFaults : public ::testing::TestWithParam<FaultCase> {};

// 300000 bytes with a 24-character password: five runs of 16 chunks of 4096 bytes at the most.
TEST_P(TransformFileFaults, FailurePartWayPutsTheFileBack)
{
#ifdef _WIN32
    if (GetParam().faults.shrinkAfterFirstRead) {
        GTEST_SKIP() << "On Windows the file is opened for this process alone to write, so no one "
                        "can shrink it meanwhile";
    }
#endif
    TempDir dir;
    const fs::path file = dir.file("fragile.bin");
    const std::string original = randomBytes(300000, 11);
    writeFile(file, original);

    int opens = 0;
    rewrite::TransformOptions options;
    options.batchBytes = 65536;
    options.open = [&](const fs::path& p) -> std::unique_ptr<platform::RandomAccessFile> {
        ++opens;
        return std::make_unique<FaultyFile>(platform::openExistingForUpdate(p), GetParam().faults, p);
    };
    std::string password = passwordOfLength(24);
    try {
        TransformFile(file, password, options);
        FAIL() << "no error";
    } catch (const FileTransformError& e) {
        EXPECT_EQ(e.fileState(), State::Unchanged) << e.what();
        EXPECT_EQ(e.transformedUpTo(), 0u);
        EXPECT_EQ(e.fileName(), file);
        if (GetParam().faults.shrinkAfterFirstRead) {
            EXPECT_EQ(e.cause(), FileTransformError::Cause::Resized) << e.what();
            EXPECT_LT(e.facts().lengthNow, e.facts().lengthBefore);
        } else {
            // The system's own reason is kept as it gave it.
            EXPECT_NE(e.systemReason().find(GetParam().reason), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(FaultyFile::live, 0) << "the file is still held";
    const std::string now = readFile(file);
    if (GetParam().faults.shrinkAfterFirstRead) {
        EXPECT_TRUE(sameBytes(now, original.substr(0, original.size() / 2))) << "never padded or extended";
    } else {
        EXPECT_TRUE(sameBytes(now, original));
    }
    EXPECT_EQ(opens, 1);
}

INSTANTIATE_TEST_SUITE_P(
    PartWay, TransformFileFaults,
    ::testing::Values(FaultCase{"FirstReadFails", Faults{.failReadCall = 0}},
                      FaultCase{"ThirdReadFails", Faults{.failReadCall = 2}},
                      FaultCase{"LastReadFails", Faults{.failReadCall = 4}},
                      FaultCase{"FirstWriteFails", Faults{.failWriteCall = 0}},
                      FaultCase{"ThirdWriteFailsHalfWritten",
                                Faults{.failWriteCall = 2, .partialWrite = 30000}},
                      FaultCase{"LastWriteFailsHalfWritten",
                                Faults{.failWriteCall = 4, .partialWrite = 1}},
                      FaultCase{"FileShrinksWhileTransformed", Faults{.shrinkAfterFirstRead = true},
                                "was cut by another program"},
                      // The disk fills up inside the third batch: the part of it that landed
                      // sits on blocks that exist, so it can go back, and so can the rest.
                      FaultCase{"DiskFullInsideABatch", Faults{.roomBelow = 150000}},
                      FaultCase{"DiskFullAtABatchBoundary", Faults{.roomBelow = 131072}}),
    [](const auto& info) { return std::string(info.param.name); });

// When the put-back itself fails, the offset is exact: every byte before it is transformed and
// every byte from it on is as it was, on the disk.
struct ExactCase {
    const char* name;
    Faults faults;
    std::uint64_t transformedUpTo;
};

class TransformFileFailedPutBack : public ::testing::TestWithParam<ExactCase> {};

TEST_P(TransformFileFailedPutBack, SaysExactlyHowFarTheFileIsTransformed)
{
    TempDir dir;
    const fs::path file = dir.file("fragile.bin");
    const std::string original = randomBytes(300000, 12);
    writeFile(file, original);
    const std::string password = passwordOfLength(24);
    rewrite::TransformOptions options;
    options.batchBytes = 65536;
    options.journalStore = rewrite::journal::folderStore(dir.file("state"));
    options.open = [&](const fs::path& p) -> std::unique_ptr<platform::RandomAccessFile> {
        return std::make_unique<FaultyFile>(platform::openExistingForUpdate(p), GetParam().faults, p);
    };
    std::string working = password;
    try {
        TransformFile(file, working, options);
        FAIL() << "no error";
    } catch (const FileTransformError& e) {
        EXPECT_EQ(e.fileState(), State::PartlyTransformed) << e.what();
        EXPECT_EQ(e.cause(), FileTransformError::Cause::Write);
        EXPECT_EQ(e.transformedUpTo(), GetParam().transformedUpTo);
        // The exact state keeps the journal that finishes its put-back.
        EXPECT_EQ(e.detail(), FileTransformError::Detail::JournalKeptForPutBack) << e.what();
    }
    EXPECT_EQ(FaultyFile::live, 0) << "the file is still held";
    const std::string now = readFile(file);
    const std::string expected = reference::transformedBytes(original, password);
    const auto cut = static_cast<std::size_t>(GetParam().transformedUpTo);
    EXPECT_TRUE(sameBytes(now.substr(0, cut), expected.substr(0, cut)));
    EXPECT_TRUE(sameBytes(now.substr(cut), original.substr(cut)));

    // Once the disk works, the same password finishes the put-back: the file is whole again.
    ASSERT_EQ(options.journalStore->names().size(), 1u) << "a partly transformed file left with no way back";
    rewrite::TransformOptions next;
    next.journalStore = options.journalStore;
    working = password;
    try {
        TransformFile(file, working, next);
        ADD_FAILURE() << "ran afresh over a partly transformed file";
    } catch (const FileTransformError& e) {
        EXPECT_EQ(e.cause(), FileTransformError::Cause::EarlierPutBackFinished) << e.what();
        // Whole, but for the piece that the failing write left half written where no page
        // boundary lies, which nothing can tell apart: named exactly.
        std::string whole = original;
        if (cut % 4096 != 0) {
            EXPECT_EQ(e.fileState(), State::UnchangedExceptLost);
            const std::vector<rewrite::ByteRange> piece = {{cut / 4096 * 4096, cut / 4096 * 4096 + 4096}};
            EXPECT_EQ(e.lostRanges(), piece);
            whole.replace(piece[0].begin, piece[0].size(), now, piece[0].begin, piece[0].size());
        } else {
            EXPECT_EQ(e.fileState(), State::Unchanged);
        }
        EXPECT_TRUE(sameBytes(readFile(file), whole));
    }
    EXPECT_TRUE(options.journalStore->names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    PartWay, TransformFileFailedPutBack,
    ::testing::Values(
        // The fourth batch lands whole but reports a failure; nothing can be written after it.
        ExactCase{"WholeBatchLanded", {.failWriteCall = 3, .partialWrite = 65536, .failEveryWriteFrom = 3},
                  4 * 65536},
        // Part of the fourth batch landed: it counts, to the byte.
        ExactCase{"PartOfABatchLanded", {.failWriteCall = 3, .partialWrite = 1000, .failEveryWriteFrom = 3},
                  3 * 65536 + 1000},
        ExactCase{"NothingOfTheBatchLanded", {.failWriteCall = 3, .failEveryWriteFrom = 3}, 3 * 65536},
        // The landed part goes back; then the batches before it cannot be written.
        ExactCase{"LandedPartPutBackThenStuck", {.failWriteCall = 3, .partialWrite = 1000, .failEveryWriteFrom = 5},
                  3 * 65536}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program changes the file's length during the run. The transform never writes past
// the length it is left with, puts back what lies within it, and says what happened.
TEST(TransformFile, FileCutShortByAnotherProgramIsNeverExtendedNorFilledWithKeyStream)
{
#ifdef _WIN32
    GTEST_SKIP() << "On Windows no other program can write the file during a run";
#endif
    struct Case {
        std::uint64_t cutTo;
        int afterWrite;
    };
    for (const Case c : {Case{100000, 2}, Case{250000, 1}, Case{0, 0}, Case{131072, 3}}) {
        SCOPED_TRACE("cut to " + std::to_string(c.cutTo) + " after write " + std::to_string(c.afterWrite));
        TempDir dir;
        const fs::path file = dir.file("shared.bin");
        const std::string original = randomBytes(300000, 13);
        writeFile(file, original);
        rewrite::TransformOptions options;
        options.batchBytes = 65536;
        options.open = [&](const fs::path& p) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<FaultyFile>(
                platform::openExistingForUpdate(p),
                Faults{.resizeAfterWriteCall = c.afterWrite, .resizeTo = c.cutTo}, p);
        };
        std::string password = passwordOfLength(9);
        try {
            TransformFile(file, password, options);
            FAIL() << "no error";
        } catch (const FileTransformError& e) {
            EXPECT_EQ(e.cause(), FileTransformError::Cause::Resized);
            EXPECT_EQ(e.fileState(), State::Unchanged) << e.what();
            EXPECT_EQ(e.facts().lengthBefore, 300000u);
            EXPECT_EQ(e.facts().lengthNow, c.cutTo);
        }
        EXPECT_TRUE(sameBytes(readFile(file), original.substr(0, c.cutTo)));
    }
}

TEST(TransformFile, FileGrownByAnotherProgramHasItsFirstBytesPutBack)
{
#ifdef _WIN32
    GTEST_SKIP() << "On Windows no other program can write the file during a run";
#endif
    TempDir dir;
    const fs::path file = dir.file("log.bin");
    const std::string original = randomBytes(300000, 14);
    writeFile(file, original);
    rewrite::TransformOptions options;
    options.batchBytes = 65536;
    options.open = [&](const fs::path& p) -> std::unique_ptr<platform::RandomAccessFile> {
        return std::make_unique<FaultyFile>(platform::openExistingForUpdate(p),
                                            Faults{.resizeAfterWriteCall = 1, .resizeTo = 300100}, p);
    };
    std::string password = passwordOfLength(9);
    try {
        TransformFile(file, password, options);
        FAIL() << "no error";
    } catch (const FileTransformError& e) {
        EXPECT_EQ(e.cause(), FileTransformError::Cause::Resized);
        EXPECT_EQ(e.fileState(), State::Unchanged) << e.what();
        EXPECT_EQ(e.facts().lengthBefore, 300000u);
        EXPECT_EQ(e.facts().lengthNow, 300100u);
    }
    EXPECT_TRUE(sameBytes(readFile(file), original + std::string(100, 'T')));
}

TEST(TransformFile, SuccessWaitsForTheFlushAndAFailedFlushIsNoSuccess)
{
    for (const bool failSync : {false, true}) {
        SCOPED_TRACE(failSync ? "flush fails" : "flush works");
        TempDir dir;
        const fs::path file = dir.file("flushed.bin");
        const std::string original = randomBytes(20000, 15);
        writeFile(file, original);
        int syncs = -1;
        bool closedAfterSync = false;
        rewrite::TransformOptions options;
        options.open = [&](const fs::path& p) -> std::unique_ptr<platform::RandomAccessFile> {
            auto f = std::make_unique<FaultyFile>(platform::openExistingForUpdate(p),
                                                  Faults{.failSync = failSync}, p);
            f->onClose = [&](const FaultyFile& self) {
                syncs = self.syncs.calls();
                closedAfterSync = self.syncs.calls() > 0;
            };
            return f;
        };
        // An unconfirmed end keeps its journal for a later run; it stays in this test's folder.
        options.journalStore = rewrite::journal::folderStore(dir.file("state"));
        std::string password = "flushpw";
        const int closedBefore = FaultyFile::releasedClosed;
        if (failSync) {
            try {
                TransformFile(file, password, options);
                FAIL() << "a failed flush reported as success";
            } catch (const FileTransformError& e) {
                EXPECT_EQ(e.cause(), FileTransformError::Cause::Flush);
                EXPECT_EQ(e.fileState(), State::Unknown);
                EXPECT_EQ(e.kind(), rewrite::RunKind::Transform);
            }
            EXPECT_EQ(FaultyFile::live, 0) << "the file is still held";
        } else {
            TransformFile(file, password, options);
            EXPECT_EQ(syncs, 1);
            EXPECT_TRUE(closedAfterSync);
            EXPECT_EQ(FaultyFile::releasedClosed, closedBefore + 1) << "the file was not closed";
            EXPECT_TRUE(sameBytes(readFile(file), reference::transformedBytes(original, "flushpw")));
        }
    }
}

// A stop asked for between batches: the batch in hand is finished and the file put back. A
// second request during the put-back stops it where it is, and the offset says exactly where; the
// journal stays, and the next run with the same password finishes the put-back.
TEST(TransformFile, StopPutsTheFileBackAndASecondStopLeavesAnExactOffset)
{
    struct Case {
        const char* name;
        int stopAfterBatches;        // PutBack from this progress report on
        int abandonAfterPutBacks;    // then Abandon after this many put-back polls (-1: never)
        State state;
        std::uint64_t transformedUpTo;
    };
    const Case cases[] = {
        {"BeforeTheFirstBatch", 0, -1, State::Unchanged, 0},
        {"AfterThreeBatches", 3, -1, State::Unchanged, 0},
        {"AfterTheLastBatch", 5, -1, State::Unchanged, 0},
        // Batches 5, 4 go back; the third poll sees the second request.
        {"SecondStopDuringThePutBack", 5, 2, State::PartlyTransformed, 3 * 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.file("stopped.bin");
        const std::string original = randomBytes(300000, 16);
        writeFile(file, original);
        const std::string password = passwordOfLength(24);
        int batches = 0;
        int pollsSinceStop = -1;
        rewrite::TransformOptions options;
        options.batchBytes = 65536;
        options.progress = [&](std::uint64_t, std::uint64_t) { ++batches; };
        // Journal windows of two batches: the next window is fingerprinted on a second thread
        // while a stop arrives.
        options.journalWindowBytes = 2 * 65536;
        options.journalStore = rewrite::journal::folderStore(dir.file("state"));
        options.stop = [&] {
            if (batches < c.stopAfterBatches) {
                return rewrite::StopRequest::None;
            }
            ++pollsSinceStop;
            if (c.abandonAfterPutBacks >= 0 && pollsSinceStop > c.abandonAfterPutBacks) {
                return rewrite::StopRequest::Abandon;
            }
            return rewrite::StopRequest::PutBack;
        };
        std::string working = password;
        try {
            TransformFile(file, working, options);
            FAIL() << "a stopped run reported as success";
        } catch (const FileTransformError& e) {
            EXPECT_EQ(e.cause(), FileTransformError::Cause::Stopped);
            EXPECT_EQ(e.fileState(), c.state) << e.what();
            EXPECT_EQ(e.transformedUpTo(), c.transformedUpTo);
        }
        EXPECT_EQ(batches, std::min(c.stopAfterBatches, 5));
        const std::string now = readFile(file);
        const auto cut = static_cast<std::size_t>(c.transformedUpTo);
        EXPECT_TRUE(sameBytes(now.substr(0, cut),
                              reference::transformedBytes(original, password).substr(0, cut)));
        EXPECT_TRUE(sameBytes(now.substr(cut), original.substr(cut)));
        if (c.state == State::Unchanged) {
            EXPECT_TRUE(options.journalStore->names().empty()) << "the run ended as it was before";
            continue;
        }
        ASSERT_EQ(options.journalStore->names().size(), 1u) << "the exact state is left with no way back";
        rewrite::TransformOptions next;
        next.journalStore = options.journalStore;
        std::string again = password;
        try {
            TransformFile(file, again, next);
            FAIL() << "the next run did its own run";
        } catch (const FileTransformError& e) {
            EXPECT_EQ(e.cause(), FileTransformError::Cause::EarlierPutBackFinished) << e.what();
            EXPECT_EQ(e.fileState(), State::Unchanged);
        }
        EXPECT_TRUE(sameBytes(readFile(file), original));
        EXPECT_TRUE(options.journalStore->names().empty());
    }
}

// A file swapped as the run opens it (a link to a file outside the folder that was named, put in
// its place after it was looked at): the open refuses the link itself; and where the caller says
// which file it expects (a walk's stamp, a look's), any other file is refused too, with a cause of
// its own, before a byte of it is read or written.
TEST(TransformFile, AFileSwappedAsItIsOpenedIsNeverRewritten)
{
    using testsupport::SwapTo;
    using Cause = FileTransformError::Cause;
    const struct {
        const char* name;
        SwapTo to;
        bool expected;   // the caller expects the file it found
        Cause cause;
    } cases[] = {
        {"a link, without a look", SwapTo::Link, false, Cause::Open},
        {"a link, the file expected", SwapTo::Link, true, Cause::Replaced},
        {"another file, the file expected", SwapTo::OtherFile, true, Cause::Replaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.to == SwapTo::Link && !testsupport::symbolicLinksCanBeMade(dir.path())) {
            continue;
        }
        fs::create_directories(dir.file("t"));
        fs::create_directories(dir.file("outside"));
        const fs::path file = dir.file("t") / "b.pdf";
        const fs::path precious = dir.file("outside") / "precious.pdf";
        writeFile(file, randomBytes(100000, 1));
        const std::string preciousBytes = randomBytes(100000, 2);
        writeFile(precious, preciousBytes);
        rewrite::TransformOptions options;
        options.journalStore = rewrite::journal::folderStore(dir.file("state"));
        options.open = testsupport::swapAtOpen(precious, c.to, platform::openExistingForUpdate);
        if (c.expected) {
            options.expected = platform::identityOf(file);
        }
        std::string password = "secret";
        try {
            TransformFile(file, password, options);
            ADD_FAILURE() << "the file in its place was rewritten";
        } catch (const FileTransformError& e) {
            EXPECT_EQ(e.cause(), c.cause) << e.what();
            EXPECT_EQ(e.fileState(), State::Unchanged);
            if (c.to == SwapTo::Link) {
                EXPECT_NE(e.systemReason().find("link"), std::string::npos) << e.systemReason();
            }
        }
        EXPECT_TRUE(sameBytes(readFile(precious), preciousBytes));
        EXPECT_TRUE(sameBytes(readFile(file), preciousBytes)) << "what is in its place is left as it is";
        EXPECT_FALSE(fs::exists(dir.file("state")) && !fs::is_empty(dir.file("state"))) << "no journal";
    }
}

// A stop that comes with the last batch, and a second one before the put-back has put back a
// byte: the file is wholly transformed, and the run ends as done (its journal retired), not as
// "partly transformed up to" the file's length with a journal that would put it all back.
TEST(TransformFile, ASecondStopBeforeAByteWentBackLeavesTheFileDone)
{
    for (const std::size_t length : {std::size_t{65536}, std::size_t{300000}}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const fs::path file = dir.file("f18.bin");
        const std::string original = randomBytes(length, 18);
        writeFile(file, original);
        bool lastBatchWritten = false;
        int pollsSinceStop = 0;
        rewrite::TransformOptions options;
        options.batchBytes = 65536;
        options.journalStore = rewrite::journal::folderStore(dir.file("state"));
        options.progress = [&](std::uint64_t done, std::uint64_t total) { lastBatchWritten = done == total; };
        options.stop = [&] {
            if (!lastBatchWritten) {
                return rewrite::StopRequest::None;
            }
            return ++pollsSinceStop == 1 ? rewrite::StopRequest::PutBack : rewrite::StopRequest::Abandon;
        };
        std::string password = "secret";
        EXPECT_NO_THROW(TransformFile(file, password, options));
        EXPECT_EQ(pollsSinceStop, 2) << "the second request came before the put-back began";
        EXPECT_TRUE(sameBytes(readFile(file), reference::transformedBytes(original, "secret")));
        EXPECT_TRUE(options.journalStore->names().empty()) << "a journal that would put a finished run back";
    }
}

// The next window is fingerprinted on a second thread while this one is rewritten. A read that
// fails there, or a write that fails here meanwhile, ends the run as cleanly as anywhere else:
// the file put back, and no thread left reading it.
TEST(TransformFile, AFailureWhileTheNextWindowIsReadAheadPutsTheFileBack)
{
    // Watches the reads on any thread but the one that opened the file: the second thread's.
    struct ReadAheadWatched final : testsupport::ForwardingFile {
        ReadAheadWatched(std::unique_ptr<platform::RandomAccessFile> real, bool failThere, std::atomic<bool>& seen)
            : ForwardingFile(std::move(real)), failThere_(failThere), seen_(seen) {}
        std::size_t readAt(std::uint64_t offset, std::span<char> buffer) override
        {
            if (std::this_thread::get_id() != opener_) {
                seen_ = true;
                if (failThere_) {
                    throw testsupport::injectedIoError();
                }
            }
            return ForwardingFile::readAt(offset, buffer);
        }
        void writeAt(std::uint64_t offset, std::span<const char> data) override
        {
            // The failing write waits until the second thread reads, so that it fails meanwhile.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (writes.calls() == failingWrite && !seen_ && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            ForwardingFile::writeAt(offset, data);
        }
        int failingWrite = -1;
        const std::thread::id opener_ = std::this_thread::get_id();
        const bool failThere_;
        std::atomic<bool>& seen_;
    };
    for (const bool failRead : {true, false}) {
        SCOPED_TRACE(failRead ? "a read on the second thread fails" : "a write fails while it reads");
        TempDir dir;
        const fs::path file = dir.file("ahead.bin");
        const std::string original = randomBytes(300000, 18);
        writeFile(file, original);
        std::atomic<bool> readAhead{false};
        rewrite::TransformOptions options;
        options.batchBytes = 65536;
        options.journalWindowBytes = 2 * 65536;
        options.journalStore = rewrite::journal::folderStore(dir.file("state"));
        options.open = [&](const fs::path& p) -> std::unique_ptr<platform::RandomAccessFile> {
            auto watched = std::make_unique<ReadAheadWatched>(platform::openExistingForUpdate(p), failRead, readAhead);
            // The fourth batch: the second of window 1, while window 2 is read ahead.
            watched->failingWrite = failRead ? -1 : 3;
            watched->writes.failAt(watched->failingWrite);
            return watched;
        };
        std::string password = passwordOfLength(9);
        try {
            TransformFile(file, password, options);
            FAIL() << "no error";
        } catch (const FileTransformError& e) {
            EXPECT_EQ(e.cause(), failRead ? FileTransformError::Cause::Read : FileTransformError::Cause::Write);
            EXPECT_EQ(e.fileState(), State::Unchanged) << e.what();
            EXPECT_NE(e.systemReason().find("(injected)"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(readAhead) << "nothing was read on a second thread";
        EXPECT_TRUE(sameBytes(readFile(file), original));
        EXPECT_TRUE(fs::is_empty(dir.file("state"))) << "a journal left behind after a known end";
    }
}

// The second window is fingerprinted on another thread while the first one is rewritten, as every
// later one is while the window before it is: not only once the first window is done, when the
// rewrite would wait for a whole window to be read.
TEST(TransformFile, TheSecondWindowIsReadAheadWhileTheFirstIsRewritten)
{
    struct Watched final : testsupport::ForwardingFile {
        using ForwardingFile::ForwardingFile;
        std::size_t readAt(std::uint64_t offset, std::span<char> buffer) override
        {
            if (std::this_thread::get_id() != opener) {
                readElsewhere = true;
            }
            return ForwardingFile::readAt(offset, buffer);
        }
        void writeAt(std::uint64_t offset, std::span<const char> data) override
        {
            // The first write waits (a while at most) for the read ahead to begin.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (writes.calls() == 0 && !readElsewhere && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            if (writes.calls() == 0) {
                readBeforeFirstWrite = readElsewhere.load();
            }
            ForwardingFile::writeAt(offset, data);
        }
        const std::thread::id opener = std::this_thread::get_id();
        std::atomic<bool> readElsewhere{false};
        bool readBeforeFirstWrite = false;
    };
    TempDir dir;
    const fs::path file = dir.file("two windows.bin");
    const std::string original = randomBytes(4 * 65536, 19);
    writeFile(file, original);
    Watched* watched = nullptr;
    rewrite::TransformOptions options;
    options.batchBytes = 65536;
    options.journalWindowBytes = 2 * 65536;
    options.journalStore = rewrite::journal::folderStore(dir.file("state"));
    options.open = [&](const fs::path& p) -> std::unique_ptr<platform::RandomAccessFile> {
        auto opened = std::make_unique<Watched>(platform::openExistingForUpdate(p));
        watched = opened.get();
        return opened;
    };
    std::string password = passwordOfLength(9);
    bool readAheadInTime = false;
    options.progress = [&](std::uint64_t, std::uint64_t) { readAheadInTime = watched->readBeforeFirstWrite; };
    TransformFile(file, password, options);
    EXPECT_TRUE(readAheadInTime) << "the second window was not read while the first was rewritten";
    EXPECT_TRUE(sameBytes(readFile(file), reference::transformedBytes(original, passwordOfLength(9))));
}

// One run per file: a second transform of a file in use, through any of its names, fails at once
// and leaves it alone (through a symbolic link, as any link is refused: it is never opened).
TEST(TransformFile, ASecondRunOnTheSameFileFailsAtOnce)
{
    TempDir dir;
    const fs::path file = dir.file("busy.bin");
    const std::string original = randomBytes(200000, 17);
    writeFile(file, original);
    std::vector<fs::path> names{file};
#ifndef _WIN32
    fs::create_hard_link(file, dir.file("hard link.bin"));
    fs::create_symlink(file, dir.file("soft link.bin"));
    names.push_back(dir.file("hard link.bin"));
    names.push_back(dir.file("soft link.bin"));
#endif
    for (const fs::path& name : names) {
        const FileTransformError::Cause refused = fs::is_symlink(name) ? FileTransformError::Cause::Open
                                                                       : FileTransformError::Cause::InUse;
        SCOPED_TRACE(name.string());
        // The first run is held at its first batch while the second one tries.
        bool secondTried = false;
        rewrite::TransformOptions first;
        first.batchBytes = 65536;
        first.progress = [&](std::uint64_t, std::uint64_t) {
            if (secondTried) {
                return;
            }
            secondTried = true;
            std::string password = "otherpw";
            try {
                TransformFile(name, password);
                ADD_FAILURE() << "the second run went ahead";
            } catch (const FileTransformError& e) {
                EXPECT_EQ(e.cause(), refused);
                EXPECT_EQ(e.fileState(), State::Unchanged);
                EXPECT_FALSE(e.verdict()) << "the file itself is held, not a journal: " << e.what();
            }
        };
        std::string password = "firstpw";
        TransformFile(file, password, first);
        EXPECT_TRUE(secondTried);
        EXPECT_TRUE(sameBytes(readFile(file), reference::transformedBytes(original, "firstpw")));
        password = "firstpw";
        TransformFile(file, password);   // the lock went with the first run
        EXPECT_TRUE(sameBytes(readFile(file), original));
    }
}

// ---------------------------------------------------------------------------------------------
// Lengths past 32 bits. A file that exists only in memory: zeros to read, and the written bytes
// compared with the closed form wherever they land.

class HugeZeroFile final : public platform::RandomAccessFile {
public:
    HugeZeroFile(std::uint64_t length, const reference::FileKeyStream& stream)
        : length_(length), stream_(stream)
    {
    }
    std::uint64_t size() override { return length_; }
    std::size_t readAt(std::uint64_t offset, std::span<char> buffer) override
    {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length_ - offset));
        std::memset(buffer.data(), 0, n);
        return n;
    }
    void writeAt(std::uint64_t offset, std::span<const char> data) override
    {
        // Every byte of the first and last runs, one byte in 4099 elsewhere.
        const bool edge = offset == 0 || offset + data.size() == length_;
        for (std::size_t i = 0; i < data.size(); i += edge ? 1 : 4099) {
            if (static_cast<unsigned char>(data[i]) != stream_.codeAt(offset + i)) {
                ++wrongBytes;
            }
        }
        written += data.size();
    }
    void sync() override {}
    platform::FileIdentity identity() override { return {}; }
    void setTimes(const platform::FileTimes&) override {}
    void close() override {}

    std::uint64_t written = 0;
    std::uint64_t wrongBytes = 0;

private:
    std::uint64_t length_;
    const reference::FileKeyStream& stream_;
};

TEST(TransformFile, FilesOfFourGibibytesAndMoreUseTheSameFormula)
{
    const std::uint64_t length = (std::uint64_t{1} << 32) + 12345;   // L mod 7 = 1, C = 4095
    const std::string password = "sevenpw";
    const reference::FileKeyStream stream(password, length);
    ASSERT_EQ(stream.chunkLength(), 4096u - length % 7);
    HugeZeroFile* huge = nullptr;
    rewrite::TransformOptions options;
    options.open = [&](const fs::path&) -> std::unique_ptr<platform::RandomAccessFile> {
        auto f = std::make_unique<HugeZeroFile>(length, stream);
        huge = f.get();
        return f;
    };
    std::uint64_t lastProgress = 0;
    std::string working = password;
    // The file object lives only as long as the call; look at it from the last progress report.
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, length);
        lastProgress = done;
        if (done == length) {
            EXPECT_EQ(huge->written, length);
            EXPECT_EQ(huge->wrongBytes, 0u);
        }
    };
    TransformFile("huge.bin", working, options);
    EXPECT_EQ(lastProgress, length);
    EXPECT_EQ(working, stream.advancedPassword());
}

} // namespace
