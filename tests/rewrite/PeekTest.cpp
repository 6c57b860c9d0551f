// A look at what a run with a password would make of a file: the first bytes of a whole run's
// result, by the cipher's closed form, and nothing changed.

#include "rewrite/Peek.h"
#include "rewrite/journal/JournalFolder.h"
#include "rewrite/TransformFile.h"

#include "ReferenceCipher.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/SameBytes.h"
#include "tests/support/SwapAtOpen.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Cause = rewrite::PeekError::Cause;
using Kind = rewrite::journal::Verdict::Kind;

namespace {

std::string passwordOfLength(std::size_t p)
{
    std::string password;
    for (std::size_t i = 0; i < p; ++i) {
        password += static_cast<char>('a' + (i * 7) % 26);
    }
    return password;
}

// A look with journals in `state`, into a string.
std::string peekAt(const fs::path& file, const std::string& password, std::uint64_t count, const fs::path& state,
                   std::size_t batchBytes = 0)
{
    rewrite::PeekOptions options;
    options.journalStore = rewrite::journal::folderStore(state);
    options.batchBytes = batchBytes;
    std::string working = password;
    std::string bytes;
    rewrite::peekFile(file, working, count, [&](std::span<const char> after) { bytes.append(after.begin(), after.end()); },
                      options);
    return bytes;
}

// The cause of the look's refusal, with the journals in `state`; fails the test when it is not refused.
rewrite::PeekError refusal(const fs::path& file, const fs::path& state)
{
    try {
        peekAt(file, "Pa55word", 4096, state);
    } catch (const rewrite::PeekError& e) {
        return e;
    }
    ADD_FAILURE() << "the look was not refused";
    return rewrite::PeekError(file, Cause::Open);
}

// A run on `file` killed at its write `write` (0: before it changed a byte), its journal in `state`.
void killedRun(const fs::path& file, const fs::path& state, int write)
{
    rewrite::TransformOptions options;
    options.batchBytes = 4096;
    options.journalWindowBytes = 8 * 4096;
    options.journalStore = rewrite::journal::folderStore(state);
    options.open = [write](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
        return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), write);
    };
    std::string password = "Pa55word";
    EXPECT_THROW(rewrite::TransformFile(file, password, options), testsupport::Killed);
}

} // namespace

// The key stream depends on the file's whole length and the password's: lengths around the chunk
// length, one chunk, several, and a last chunk cut short, under passwords of 3, 7 and 24 bytes,
// looked at up to a chunk boundary, past it, the whole file and more than the whole file, in reads
// of one chunk and of the default size. Every look gives the closed form's first bytes, and
// leaves the file and its modification time as they were.
TEST(Peek, GivesTheFirstBytesOfAWholeRunsResultAndChangesNothing)
{
    testsupport::TempDir dir;
    const fs::path state = dir.file("state");
    for (const std::size_t p : {3u, 7u, 24u}) {
        const std::string password = passwordOfLength(p);
        for (const std::size_t length : std::vector<std::size_t>{1, p - 1, p, 4095, 4096, 4097, 2 * 4096 + 5,
                                                                 3 * 4096 + 2 * p + 1}) {
            const std::string original = testsupport::randomBytes(length, static_cast<unsigned>(length * 31 + p));
            const std::string whole = reference::transformedBytes(original, password);
            const fs::path file = dir.file("file.bin");
            testsupport::writeFile(file, original);
            const auto written = fs::last_write_time(file) - std::chrono::hours(30);
            fs::last_write_time(file, written);
            const std::uint64_t chunk = reference::FileKeyStream(password, length).chunkLength();
            for (const std::uint64_t count :
                 std::vector<std::uint64_t>{1, chunk, chunk + 1, length - 1, length, length + 4096}) {
                for (const std::size_t batch : {std::size_t{1}, std::size_t{0}}) {
                    SCOPED_TRACE("password " + std::to_string(p) + ", length " + std::to_string(length) +
                                 ", count " + std::to_string(count) + ", batch " + std::to_string(batch));
                    const std::string expected = whole.substr(0, std::min<std::uint64_t>(count, length));
                    EXPECT_TRUE(testsupport::sameBytes(peekAt(file, password, count, state, batch), expected));
                }
            }
            EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), original));
            EXPECT_EQ(fs::last_write_time(file), written);
        }
    }
    EXPECT_FALSE(fs::exists(state)) << "a look keeps no journal";
}

TEST(Peek, TheFirstBytesAsTheyAreAndAsTheRunWouldLeaveThem)
{
    testsupport::TempDir dir;
    const fs::path file = dir.file("letter.txt");
    const std::string original = testsupport::patternBytes(10000);
    testsupport::writeFile(file, original);
    std::string password = "Pa55word";
    rewrite::PeekOptions options;
    options.journalStore = rewrite::journal::folderStore(dir.file("state"));
    const rewrite::FirstBytes first = rewrite::peekFirstBytes(file, password, 4096, options);
    EXPECT_EQ(first.fileLength, 10000u);
    EXPECT_TRUE(testsupport::sameBytes(first.now, original.substr(0, 4096)));
    EXPECT_TRUE(testsupport::sameBytes(first.after, reference::transformedBytes(original, "Pa55word").substr(0, 4096)));

    // An empty file: nothing to give, and nothing refused.
    testsupport::writeFile(file, "");
    std::string again = "Pa55word";
    const rewrite::FirstBytes none = rewrite::peekFirstBytes(file, again, 4096, options);
    EXPECT_EQ(none.fileLength, 0u);
    EXPECT_TRUE(none.now.empty());
    EXPECT_TRUE(none.after.empty());
}

// Stretches anywhere in the file, in one look: each starts inside a chunk (the key drawn for that
// chunk), crosses chunk boundaries, reaches the end or runs past it, or starts past it (empty).
// Each is the closed form's bytes there, the plan is handed the file's length, and the file and
// its modification time stay as they were.
TEST(Peek, StretchesAnywhereAreThoseOfAWholeRunsResult)
{
    testsupport::TempDir dir;
    rewrite::PeekOptions options;
    options.journalStore = rewrite::journal::folderStore(dir.file("state"));
    for (const std::size_t p : {3u, 13u, 24u}) {
        const std::string password = passwordOfLength(p);
        for (const std::size_t length : std::vector<std::size_t>{20, 4096 + 7, 5 * 4096 + 3 * p + 2}) {
            const std::string original = testsupport::randomBytes(length, static_cast<unsigned>(length + p));
            const std::string whole = reference::transformedBytes(original, password);
            const fs::path file = dir.file("file.bin");
            testsupport::writeFile(file, original);
            const auto written = fs::last_write_time(file) - std::chrono::hours(30);
            fs::last_write_time(file, written);
            std::uint64_t lengthSeen = 0;
            const std::vector<rewrite::PeekRange> plan{
                {.offset = 0, .count = 5},         {.offset = 3, .count = 4100},
                {.offset = length / 2, .count = 9000}, {.offset = length - 7, .count = 7},
                {.offset = length - 1, .count = 100},  {.offset = length, .count = 10},
                {.offset = length + 50, .count = 10}};
            std::string working = password;
            const rewrite::PeekedRanges peeked = rewrite::peekRanges(
                file, working,
                [&](std::uint64_t fileLength) {
                    lengthSeen = fileLength;
                    return plan;
                },
                options);
            EXPECT_EQ(lengthSeen, length);
            EXPECT_EQ(peeked.fileLength, length);
            ASSERT_EQ(peeked.ranges.size(), plan.size());
            for (std::size_t i = 0; i < plan.size(); ++i) {
                SCOPED_TRACE("password " + std::to_string(p) + ", length " + std::to_string(length) + ", stretch " +
                             std::to_string(i));
                const std::uint64_t at = std::min<std::uint64_t>(plan[i].offset, length);
                const std::uint64_t count = std::min<std::uint64_t>(plan[i].count, length - at);
                EXPECT_EQ(peeked.ranges[i].offset, plan[i].offset);
                EXPECT_TRUE(testsupport::sameBytes(peeked.ranges[i].after, whole.substr(at, count)));
                EXPECT_TRUE(testsupport::sameBytes(peeked.ranges[i].now, original.substr(at, count)));
            }
            EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), original));
            EXPECT_EQ(fs::last_write_time(file), written);
        }
    }
    EXPECT_FALSE(fs::exists(dir.file("state"))) << "a look keeps no journal";
}

TEST(Peek, BadPasswordsAndFilesThatCannotBeOpenedAreRefused)
{
    testsupport::TempDir dir;
    const fs::path file = dir.file("file.bin");
    testsupport::writeFile(file, "some bytes");
    for (const std::string& password : {std::string(), std::string(4097, 'x')}) {
        std::string working = password;
        EXPECT_THROW(rewrite::peekFirstBytes(file, working, 10), std::invalid_argument);
    }
    for (const fs::path& path : {dir.file("missing"), dir.path()}) {
        SCOPED_TRACE(path.string());
        const rewrite::PeekError e = refusal(path, dir.file("state"));
        EXPECT_EQ(e.cause(), Cause::Open);
        EXPECT_FALSE(e.systemReason().empty());
    }
    EXPECT_FALSE(fs::exists(dir.file("missing"))) << "not created";
}

// A run in progress refuses the look, and a run that starts during a look is refused: the look
// sees the bytes as one whole run left them.
TEST(Peek, ALookAndARunStandInEachOthersWay)
{
    testsupport::TempDir dir;
    const fs::path file = dir.file("file.bin");
    const std::string original = testsupport::patternBytes(3 * 4096);
    testsupport::writeFile(file, original);
    {
        const auto held = platform::openExistingForUpdate(file);
        EXPECT_EQ(refusal(file, dir.file("state")).cause(), Cause::InUse);
    }
    bool runRefused = false;
    rewrite::PeekOptions options;
    options.journalStore = rewrite::journal::folderStore(dir.file("state"));
    options.batchBytes = 4096;
    std::string password = "Pa55word";
    rewrite::peekFile(
        file, password, original.size(),
        [&](std::span<const char>) {
            rewrite::TransformOptions run;
            run.journalStore = options.journalStore;
            std::string other = "0ther-pw";
            try {
                rewrite::TransformFile(file, other, run);
            } catch (const rewrite::FileTransformError& e) {
                runRefused = e.cause() == rewrite::FileTransformError::Cause::InUse;
            }
        },
        options);
    EXPECT_TRUE(runRefused);
    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), original));
    // Once the look is over, the file is free.
    rewrite::TransformOptions run;
    run.journalStore = options.journalStore;
    std::string other = "0ther-pw";
    EXPECT_NO_THROW(rewrite::TransformFile(file, other, run));
}

// A file with the journal of a run that was cut off part way holds bytes no whole run left: the
// look is refused with the verdict a run would reach, and the file and its journal stay. A journal
// that a run would remove before running afresh (its run changed nothing) stands in no look's way.
TEST(Peek, AFileWithTheJournalOfACutOffRunIsRefused)
{
    const std::string original = testsupport::patternBytes(64 * 4096);
    struct Case {
        const char* name;
        std::function<void(const fs::path& file, const fs::path& state)> make;
        std::optional<Kind> verdict;   // none: the look is had
    };
    const std::vector<Case> cases = {
        {"Pending", [](const fs::path& file, const fs::path& state) { killedRun(file, state, 9); }, Kind::Pending},
        {"ChangedNothing", [](const fs::path& file, const fs::path& state) { killedRun(file, state, 0); },
         std::nullopt},
        {"Shortened",
         [](const fs::path& file, const fs::path& state) {
             killedRun(file, state, 9);
             fs::resize_file(file, 64 * 4096 - 1);
         },
         Kind::Stale},
        {"Damaged",
         [](const fs::path& file, const fs::path& state) {
             killedRun(file, state, 9);
             for (const auto& entry : fs::directory_iterator(state)) {
                 fs::resize_file(entry.path(), 150);
             }
         },
         Kind::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path file = dir.file("cut off.bin");
        const fs::path state = dir.file("state");
        testsupport::writeFile(file, original);
        c.make(file, state);
        const std::string before = testsupport::readFile(file);
        const std::vector<std::string> journals = rewrite::journal::folderStore(state)->names();
        if (c.verdict) {
            const rewrite::PeekError e = refusal(file, state);
            EXPECT_EQ(e.cause(), Cause::Journal);
            ASSERT_TRUE(e.verdict());
            EXPECT_EQ(e.verdict()->kind, *c.verdict);
        } else {
            EXPECT_TRUE(testsupport::sameBytes(peekAt(file, "Pa55word", 4096, state),
                                               reference::transformedBytes(before, "Pa55word").substr(0, 4096)));
        }
        EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), before));
        EXPECT_EQ(rewrite::journal::folderStore(state)->names(), journals) << "the journal stays as it was";
    }
}

// A file swapped as the look opens it: a link in its place is refused by the open itself, and
// where the caller says which file it expects, any other file is refused before a byte is read.
// The look tells which file it looked at, for a run that rests on it to expect.
TEST(Peek, AFileSwappedAsItIsOpenedIsNeverRead)
{
    using testsupport::SwapTo;
    const struct {
        const char* name;
        SwapTo to;
        bool expected;
        Cause cause;
    } cases[] = {
        {"a link, without a look", SwapTo::Link, false, Cause::Open},
        {"a link, the file expected", SwapTo::Link, true, Cause::Replaced},
        {"another file, the file expected", SwapTo::OtherFile, true, Cause::Replaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        if (c.to == SwapTo::Link && !testsupport::symbolicLinksCanBeMade(dir.path())) {
            continue;
        }
        const fs::path file = dir.file("b.pdf");
        const fs::path precious = dir.file("precious.pdf");
        testsupport::writeFile(file, testsupport::randomBytes(5000, 1));
        testsupport::writeFile(precious, testsupport::randomBytes(5000, 2));
        rewrite::PeekOptions options;
        options.journalStore = rewrite::journal::folderStore(dir.file("state"));
        const std::optional<platform::FileIdentity> found = platform::identityOf(file);
        ASSERT_TRUE(found);
        std::string password = "secret";
        EXPECT_EQ(rewrite::peekFirstBytes(file, password, 16, options).identity, *found) << "what the look saw";
        options.open = testsupport::swapAtOpen(precious, c.to, platform::openExistingForSharedReading);
        if (c.expected) {
            options.expected = found;
        }
        password = "secret";
        try {
            (void)rewrite::peekFirstBytes(file, password, 16, options);
            ADD_FAILURE() << "the file in its place was read";
        } catch (const rewrite::PeekError& e) {
            EXPECT_EQ(e.cause(), c.cause) << e.what();
        }
    }
}
