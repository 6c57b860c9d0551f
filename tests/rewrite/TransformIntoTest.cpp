// The result of a run written into a new file: the closed form's bytes, the original untouched,
// and the new file whole or not at all.

#include "rewrite/TransformInto.h"
#include "rewrite/journal/JournalFolder.h"
#include "rewrite/TransformFile.h"

#include "ReferenceCipher.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/SameBytes.h"
#include "tests/support/SwapAtOpen.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using Cause = rewrite::TransformIntoError::Cause;

namespace {

const std::string kPassword = "Pa55word";

// Options with the journals in `state` and small batches, so that files of a few chunks make
// several writes.
rewrite::TransformIntoOptions optionsIn(const fs::path& state)
{
    rewrite::TransformIntoOptions options;
    options.peek.journalStore = rewrite::journal::folderStore(state);
    options.peek.batchBytes = 4096;
    return options;
}

std::uint64_t into(const fs::path& file, const fs::path& output, const rewrite::TransformIntoOptions& options)
{
    std::string password = kPassword;
    return rewrite::transformInto(file, output, password, options);
}

// The cause of the refusal; fails the test when there is none.
Cause refusal(const fs::path& file, const fs::path& output, const rewrite::TransformIntoOptions& options)
{
    try {
        into(file, output, options);
    } catch (const rewrite::TransformIntoError& e) {
        EXPECT_EQ(e.fileName(), file);
        EXPECT_EQ(e.outputName(), output);
        EXPECT_FALSE(e.outputLeft());
        return e.cause();
    }
    ADD_FAILURE() << "not refused";
    return Cause::Stopped;
}

// Every name in `folder`.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A temporary file that fails as `setUp` says.
platform::FileOpener faulty(std::function<void(testsupport::ForwardingFile&)> setUp)
{
    return [setUp](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
        auto file = std::make_unique<testsupport::ForwardingFile>(platform::createNewForUpdate(path));
        setUp(*file);
        return file;
    };
}

} // namespace

// Lengths around the chunk length and several chunks: the new file holds the closed form's bytes
// of a whole run; the original keeps its bytes and modification time, and no journal and no
// temporary file is left.
TEST(TransformInto, WritesAWholeRunsResultAndChangesNothingOfTheOriginal)
{
    testsupport::TempDir dir;
    const fs::path state = dir.file("state");
    fs::create_directory(dir.file("out"));
    for (const std::size_t length : std::vector<std::size_t>{0, 1, 4095, 4096, 4097, 5 * 4096 + 17}) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string original = testsupport::randomBytes(length, static_cast<unsigned>(length + 5));
        const fs::path file = dir.file("file.bin");
        testsupport::writeFile(file, original);
        const auto written = fs::last_write_time(file) - std::chrono::hours(30);
        fs::last_write_time(file, written);
        const fs::path output = dir.file("out") / ("result " + std::to_string(length));
        EXPECT_EQ(into(file, output, optionsIn(state)), length);
        EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(output), reference::transformedBytes(original, kPassword)));
        EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), original));
        EXPECT_EQ(fs::last_write_time(file), written);
    }
    EXPECT_EQ(namesIn(dir.file("out")).size(), 6u) << "no temporary file left";
    EXPECT_FALSE(fs::exists(state)) << "no journal kept";
}

// A name that is taken is refused and left as it is, unless replacing is asked for; the original's
// own name, a hard link or a symbolic link to it are refused even then.
TEST(TransformInto, ATakenNameAndTheOriginalsOwnNamesAreRefused)
{
    testsupport::TempDir dir;
    const fs::path file = dir.file("file.bin");
    const std::string original = testsupport::patternBytes(3 * 4096 + 5);
    testsupport::writeFile(file, original);
    const fs::path taken = dir.file("taken.bin");
    testsupport::writeFile(taken, "someone's letter");
    fs::create_hard_link(file, dir.file("hard link"));
    // Wine makes no symbolic links (it reports the call as not implemented): there the hard link
    // stands for both.
    std::vector<fs::path> sameFile = {file, dir.path() / "." / "file.bin", dir.file("hard link")};
    std::error_code noLink;
    fs::create_symlink(file, dir.file("symbolic link"), noLink);
    if (!noLink) {
        sameFile.push_back(dir.file("symbolic link"));
    }
    fs::create_directory(dir.file("a folder"));

    rewrite::TransformIntoOptions options = optionsIn(dir.file("state"));
    EXPECT_EQ(refusal(file, taken, options), Cause::OutputExists);
    EXPECT_EQ(testsupport::readFile(taken), "someone's letter");
    EXPECT_EQ(refusal(file, dir.file("a folder"), options), Cause::OutputExists);
    options.replace = true;
    EXPECT_EQ(refusal(file, dir.file("a folder"), options), Cause::OutputExists);
    for (const fs::path& same : sameFile) {
        SCOPED_TRACE(same.string());
        EXPECT_EQ(refusal(file, same, options), Cause::OutputIsSource);
    }
    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), original));
    std::vector<std::string> names = {"a folder", "file.bin", "hard link", "taken.bin"};
    if (!noLink) {
        EXPECT_TRUE(fs::is_symlink(dir.file("symbolic link")));
        names.insert(names.begin() + 3, "symbolic link");
    }

    into(file, taken, options);
    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(taken), reference::transformedBytes(original, kPassword)));
    EXPECT_EQ(namesIn(dir.path()), names);
}

// A name taken by anything but a regular file is never replaced, replacing asked for or not, and
// the refusal says what has it (a FIFO: tests/cli/CliOutputTest.cpp).
TEST(TransformInto, ANameThatIsNoRegularFileIsNeverReplacedAndTheRefusalSaysWhatItIs)
{
    using Taken = rewrite::TransformIntoError::Taken;
    testsupport::TempDir dir;
    const fs::path file = dir.file("file.bin");
    testsupport::writeFile(file, testsupport::patternBytes(5000));
    testsupport::writeFile(dir.file("other.bin"), "someone's letter");
    fs::create_directory(dir.file("a folder"));
    std::vector<std::pair<fs::path, Taken>> names = {{dir.file("a folder"), Taken::Folder}};
    if (testsupport::symbolicLinksCanBeMade(dir.path())) {
        fs::create_symlink(dir.file("other.bin"), dir.file("a link"));
        names.emplace_back(dir.file("a link"), Taken::Link);
    }
    if (fs::exists("/dev/null") && fs::is_character_file("/dev/null")) {
        names.emplace_back("/dev/null", Taken::Device);
    }
    for (const bool replace : {false, true}) {
        for (const auto& [name, taken] : names) {
            SCOPED_TRACE(name.string() + (replace ? ", replacing" : ""));
            rewrite::TransformIntoOptions options = optionsIn(dir.file("state"));
            options.replace = replace;
            std::string password = kPassword;
            try {
                rewrite::transformInto(file, name, password, options);
                ADD_FAILURE() << "replaced";
            } catch (const rewrite::TransformIntoError& e) {
                EXPECT_EQ(e.cause(), Cause::OutputExists);
                EXPECT_EQ(e.taken(), taken);
            }
        }
    }
    EXPECT_EQ(testsupport::readFile(dir.file("other.bin")), "someone's letter");
    EXPECT_TRUE(fs::is_directory(dir.file("a folder")));
}

// The original swapped as it is opened (a link to a file outside, or another file, put in its
// place): never read into the result, whether the caller says which file it expects or not (the
// call then holds to the file its name led to when it began); nothing is left under the new name.
TEST(TransformInto, AnOriginalSwappedAsItIsOpenedIsNeverRead)
{
    using testsupport::SwapTo;
    for (const SwapTo to : {SwapTo::Link, SwapTo::OtherFile}) {
        for (const bool expected : {false, true}) {
            SCOPED_TRACE(std::string(to == SwapTo::Link ? "a link" : "another file") +
                         (expected ? ", the file expected" : ", without a look"));
            testsupport::TempDir dir;
            if (to == SwapTo::Link && !testsupport::symbolicLinksCanBeMade(dir.path())) {
                continue;
            }
            const fs::path file = dir.file("b.pdf");
            const fs::path precious = dir.file("precious.pdf");
            testsupport::writeFile(file, testsupport::randomBytes(5000, 1));
            testsupport::writeFile(precious, testsupport::randomBytes(5000, 2));
            rewrite::TransformIntoOptions options = optionsIn(dir.file("state"));
            if (expected) {
                options.peek.expected = platform::identityOf(file);
            }
            options.peek.open = testsupport::swapAtOpen(precious, to, platform::openExistingForSharedReading);
            std::string password = kPassword;
            try {
                rewrite::transformInto(file, dir.file("result.pdf"), password, options);
                ADD_FAILURE() << "the file in its place was read";
            } catch (const rewrite::TransformIntoError& e) {
                ASSERT_EQ(e.cause(), Cause::Source) << e.what();
                EXPECT_EQ(e.source()->cause(), rewrite::PeekError::Cause::Replaced) << e.what();
            }
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("result.pdf"))));
            EXPECT_FALSE(fs::exists(fs::symlink_status(rewrite::temporaryNameFor(dir.file("result.pdf")))));
        }
    }
}

// A full disk, an input/output error at the flush, a stop and a kill: nothing is left under the
// new file's name. What a killed call left is removed by the next call for the same new file,
// unless a call still writes it.
TEST(TransformInto, AFailedCallLeavesNothingUnderTheNewName)
{
    testsupport::TempDir dir;
    const fs::path file = dir.file("file.bin");
    const std::string original = testsupport::patternBytes(6 * 4096);
    testsupport::writeFile(file, original);
    const fs::path output = dir.file("result.bin");
    const fs::path temporary = rewrite::temporaryNameFor(output);
    EXPECT_EQ(temporary, dir.file(".result.bin.brindlemox-part"));

    struct Case {
        const char* name;
        std::function<void(rewrite::TransformIntoOptions&)> set;
        Cause cause;
    };
    const std::vector<Case> cases = {
        {"full disk at the third write",
         [](auto& o) { o.create = faulty([](auto& f) { f.writes.failAt(2); }); }, Cause::Write},
        {"flush", [](auto& o) { o.create = faulty([](auto& f) { f.syncs.failAt(0); }); }, Cause::Flush},
        {"stop", [](auto& o) { o.stop = [n = 0]() mutable { return ++n > 2; }; }, Cause::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rewrite::TransformIntoOptions options = optionsIn(dir.file("state"));
        c.set(options);
        EXPECT_EQ(refusal(file, output, options), c.cause);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"file.bin"});
    }

    // What a killed call leaves: a part written under the temporary name, nothing under the new one.
    testsupport::writeFile(temporary, original.substr(0, 4096));
    EXPECT_FALSE(fs::exists(output));

    // While another call holds it, it is that call's: refused, and left.
    {
        const auto writing = platform::openExistingForUpdate(temporary);
        EXPECT_EQ(refusal(file, output, optionsIn(dir.file("state"))), Cause::OutputInUse);
        EXPECT_TRUE(fs::exists(temporary));
    }
    into(file, output, optionsIn(dir.file("state")));
    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(output), reference::transformedBytes(original, kPassword)));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"file.bin", "result.bin"}));
    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), original));
}

// Where the original cannot be looked at as one whole run left it (a cut-off run's journal, a
// missing file), nothing is made; the same for a folder that is missing or is a file.
TEST(TransformInto, AnOriginalThatCannotBeReadOrAFolderThatCannotTakeTheResultIsRefused)
{
    testsupport::TempDir dir;
    const fs::path state = dir.file("state");
    const fs::path file = dir.file("cut off.bin");
    testsupport::writeFile(file, testsupport::patternBytes(64 * 4096));
    {
        rewrite::TransformOptions run;
        run.batchBytes = 4096;
        run.journalWindowBytes = 8 * 4096;
        run.journalStore = rewrite::journal::folderStore(state);
        run.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<testsupport::KilledAtWrite>(platform::openExistingForUpdate(path), 9);
        };
        std::string password = kPassword;
        EXPECT_THROW(rewrite::TransformFile(file, password, run), testsupport::Killed);
    }
    const std::string cutOff = testsupport::readFile(file);
    const std::vector<std::string> journals = rewrite::journal::folderStore(state)->names();
    try {
        into(file, dir.file("result.bin"), optionsIn(state));
        ADD_FAILURE() << "not refused";
    } catch (const rewrite::TransformIntoError& e) {
        EXPECT_EQ(e.cause(), Cause::Source);
        ASSERT_TRUE(e.source());
        EXPECT_EQ(e.source()->cause(), rewrite::PeekError::Cause::Journal);
    }
    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), cutOff));
    EXPECT_EQ(rewrite::journal::folderStore(state)->names(), journals) << "the journal stays";

    const fs::path plain = dir.file("plain.bin");
    testsupport::writeFile(plain, "plain bytes");
    EXPECT_EQ(refusal(dir.file("missing.bin"), dir.file("result.bin"), optionsIn(state)), Cause::Source);
    EXPECT_EQ(refusal(plain, dir.file("no folder") / "result.bin", optionsIn(state)), Cause::Create);
    EXPECT_EQ(refusal(plain, plain / "result.bin", optionsIn(state)), Cause::Create);
    EXPECT_EQ(refusal(plain, dir.file(std::string(300, 'n')), optionsIn(state)), Cause::Create);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"cut off.bin", "plain.bin", "state"}));
}

// A real read-only medium and a real full disk (a small tmpfs, mounted as root): a file on the
// read-only one is decoded into another folder; the full one takes no partial result.
TEST(TransformInto, FromAReadOnlyMediumAndOntoAFullDisk)
{
    testsupport::TempDir dir;
    fs::create_directory(dir.file("cd"));
    fs::create_directory(dir.file("small"));
    testsupport::ScopedTmpfs cd(dir.file("cd"));
    if (!cd.mounted()) {
        GTEST_SKIP() << "no tmpfs to mount (it needs root): " << cd.error();
    }
    const std::string original = testsupport::randomBytes(3 * 1024 * 1024 + 3, 7);
    const fs::path file = dir.file("cd") / "archive.bin";
    testsupport::writeFile(file, original);
    ASSERT_TRUE(cd.makeReadOnly());

    testsupport::ScopedTmpfs small(dir.file("small"));
    ASSERT_TRUE(small.mounted());
    testsupport::writeFile(dir.file("small") / "filler", std::string(2 * 1024 * 1024, 'f'));
    EXPECT_EQ(refusal(file, dir.file("small") / "archive.bin", optionsIn(dir.file("state"))), Cause::Write);
    EXPECT_EQ(namesIn(dir.file("small")), std::vector<std::string>{"filler"}) << "no partial result, no temporary file";

    into(file, dir.file("archive.bin"), optionsIn(dir.file("state")));
    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(dir.file("archive.bin")),
                                       reference::transformedBytes(original, kPassword)));
    EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(file), original));
}
