// brindlemox-cli --decode with every password a person remembers: each file decoded with the one
// it alone fits, the rest left (or copied as they are with --into --copy-rest) and counted by why,
// a cut-off run finished with its own password, the same command run again after a kill, a file
// too short to judge, the dry run's predictions, the list of files left, and the password lines.

#include "CliFiles.h"
#include "ReferenceCipher.h"
#include "platform/FileAccess.h"
#include "rewrite/TransformFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFile.h"
#include "tests/support/ScopedTmpfs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using clifiles::documentBytes;
using clifiles::occurrences;
using clifiles::pngBytes;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

using Result = testsupport::ProcessResult;

const std::vector<std::string> kPasswords = {"Sunflower1998", "river-Stone7", "Gl\xC3\xBC" "ck und Segen", "tiger42",
                                             "Kaffee am Morgen"};

// The key bytes of a password line (Windows-1252): the one that is not ASCII.
std::string keyOf(const std::string& password)
{
    return password == kPasswords[2] ? std::string("Gl\xFC" "ck und Segen") : password;
}

// Every password a line, in the order given.
std::string lines(const std::vector<std::string>& passwords)
{
    std::string text;
    for (const std::string& password : passwords) {
        text += password + "\n";
    }
    return text;
}

Result runCli(const std::vector<std::string>& args, const std::string& input)
{
    return testsupport::runProcess(BRINDLEMOX_CLI, args, input);
}

// A file that ends the process at its `lastWrite`th write, as a kill would: the run's journal says
// it was cut off part way.
class KilledAtWrite final : public testsupport::ForwardingFile {
public:
    KilledAtWrite(std::unique_ptr<platform::RandomAccessFile> real, int lastWrite)
        : ForwardingFile(std::move(real)), lastWrite_(lastWrite)
    {
    }
    void writeAt(std::uint64_t offset, std::span<const char> data) override
    {
        ForwardingFile::writeAt(offset, data);
        if (++writes_ == lastWrite_) {
            ::_exit(137);
        }
    }

private:
    int lastWrite_;
    int writes_ = 0;
};

// A decode of `file` with `password` cut off part way, in a process of its own.
void cutOffDecode(const fs::path& file, const std::string& key)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string working = key;
        rewrite::TransformOptions options;
        options.kind = rewrite::RunKind::Decode;
        options.batchBytes = 4096;
        options.open = [](const fs::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<KilledAtWrite>(platform::openExistingForUpdate(path), 3);
        };
        try {
            rewrite::TransformFile(file, working, options);
        } catch (...) {
        }
        ::_exit(0);   // not reached when the kill came
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 137) << "the run was not cut off";
}

// A tree as a backup disc holds it: files of each of five passwords in folders with accents and
// emoji in their names, files never encoded, a file too short to judge, and one whose decode was
// cut off part way. `expected` says what each file is once decoded.
struct Backup {
    fs::path top;
    std::map<fs::path, std::string> plain;      // relative path -> its decoded bytes
    std::map<fs::path, std::size_t> password;   // relative path -> which password it is encoded with
    std::map<fs::path, std::string> asItIs;     // relative path -> bytes of a file never encoded
    fs::path cutOff;                            // relative path of the one whose decode was cut off
};

Backup makeBackup(const fs::path& top)
{
    Backup backup;
    backup.top = top;
    unsigned seed = 1;
    for (std::size_t p = 0; p < kPasswords.size(); ++p) {
        for (const char* folder : {"Fotos/R\xC3\xBCgen \xF0\x9F\x8C\x8A", "Briefe"}) {
            const fs::path name = fs::path(folder) / ("file" + std::to_string(p) + "-" + std::to_string(seed) +
                                                      (seed % 2 ? ".png" : ".txt"));
            const std::string bytes = seed % 2 ? pngBytes(seed) : documentBytes(seed);
            fs::create_directories((top / name).parent_path());
            writeFile(top / name, reference::transformedBytes(bytes, keyOf(kPasswords[p])));
            backup.plain[name] = bytes;
            backup.password[name] = p;
            ++seed;
        }
    }
    for (const char* name : {"Briefe/never.txt", "Fotos/never.png", ".picasa.ini"}) {
        const std::string bytes = std::string(name) == ".picasa.ini" ? std::string("[x]\nA=1") :
                                  std::string(name).ends_with(".png") ? pngBytes(99) : documentBytes(99);
        writeFile(top / name, bytes);
        backup.asItIs[name] = bytes;
    }
    backup.cutOff = "Briefe/cut-off.txt";
    const std::string letter = documentBytes(77) + documentBytes(78) + documentBytes(79);
    writeFile(top / backup.cutOff, reference::transformedBytes(letter, keyOf(kPasswords[3])));
    cutOffDecode(top / backup.cutOff, keyOf(kPasswords[3]));
    backup.plain[backup.cutOff] = letter;
    return backup;
}

class CliPasswordsTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::setEnvironment("XDG_STATE_HOME", (dir_.path() / "state").string()); }
    void TearDown() override { testsupport::clearEnvironment("XDG_STATE_HOME"); }
    testsupport::TempDir dir_;
};

} // namespace

// Five passwords (one given twice) over the backup, into a folder, the rest copied: every encoded
// file decoded byte-exact with its own password and none with another, the files never encoded
// and the short one copied as they are, the cut-off one finished where it is; the summary counts
// each password by its number and names no password. The same command again: nothing more to do
// but the cut-off file, now finished, which is copied.
TEST_F(CliPasswordsTest, EachFileIsDecodedWithThePasswordItAloneFits)
{
    const Backup backup = makeBackup(dir_.path() / "disc");
    const fs::path out = dir_.path() / "restored";
    fs::create_directories(out);
    std::vector<std::string> given = kPasswords;
    given.push_back(kPasswords[1]);
    const std::vector<std::string> args = {"--password-stdin", "--decode", "-r", "--into", out.string(), "--copy-rest",
                                           "--list-left", (dir_.path() / "left.txt").string(), backup.top.string()};
    const Result first = runCli(args, lines(given));
    EXPECT_EQ(first.exitCode, 3) << first.err;   // the cut-off run finished: what was asked is still to do there
    for (const auto& [name, bytes] : backup.plain) {
        if (name != backup.cutOff) {
            EXPECT_EQ(readFile(out / name), bytes) << name;
        }
    }
    for (const auto& [name, bytes] : backup.asItIs) {
        EXPECT_EQ(readFile(out / name), bytes) << name;
        EXPECT_EQ(fs::last_write_time(out / name), fs::last_write_time(backup.top / name)) << name;
    }
    EXPECT_EQ(readFile(backup.top / backup.cutOff), backup.plain.at(backup.cutOff)) << "finished where it is";
    EXPECT_NE(first.out.find("Summary: 10 decoded (password 1: 2, password 2: 2, password 3: 2, password 4: 2, "
                             "password 5: 2) into \"" + out.string() + "\", 3 copied (2 not encoded, 1 too short to "
                             "judge), 0 skipped, 0 failed, 1 finished from an earlier cut-off run"),
              std::string::npos)
        << first.out;
    for (const std::string& password : kPasswords) {
        EXPECT_EQ(first.out.find(password), std::string::npos);
        EXPECT_EQ(first.err.find(password), std::string::npos);
    }
    const std::string left = readFile(dir_.path() / "left.txt");
    EXPECT_NE(left.find("too short to judge\t" + (backup.top / ".picasa.ini").string() + "\n"), std::string::npos) << left;
    EXPECT_EQ(occurrences(left, "\n"), 3u) << left;

    const Result again = runCli(args, lines(kPasswords));
    EXPECT_EQ(again.exitCode, 1) << again.err;   // the results are there already
    EXPECT_EQ(readFile(out / backup.cutOff), backup.plain.at(backup.cutOff));
    EXPECT_NE(again.out.find("1 copied (1 not encoded)"), std::string::npos) << again.out;
}

// A decode killed part way and the same command run again: the files it decoded are not encoded
// now and are never counted against the password, so the run is not stopped; the cut-off file is
// finished; the rest are left. A file too short to judge is left by --decode, and --all decodes it.
TEST_F(CliPasswordsTest, TheSameCommandAgainFinishesACutOffRunAndLeavesTheRest)
{
    const fs::path top = dir_.path() / "old";
    fs::create_directories(top);
    std::map<std::string, std::string> plain;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        plain[name] = documentBytes(i + 1);
        writeFile(top / name, i < 4 ? plain[name] : reference::transformedBytes(plain[name], kPasswords[0]));
    }
    plain["cut.txt"] = documentBytes(40) + documentBytes(41);
    writeFile(top / "cut.txt", reference::transformedBytes(plain["cut.txt"], kPasswords[0]));
    cutOffDecode(top / "cut.txt", kPasswords[0]);
    writeFile(top / "short.bin", "\x01\x02\x03\x04\x05\x06");

    const Result run = runCli({"--password-stdin", "--decode", top.string(), "-r"}, lines({kPasswords[0]}));
    EXPECT_EQ(run.exitCode, 3) << run.err;
    for (const auto& [name, bytes] : plain) {
        EXPECT_EQ(readFile(top / name), bytes) << name;
    }
    EXPECT_NE(run.out.find("Summary: 2 decoded, 5 skipped (4 not encoded, 1 too short to judge), 0 failed, 1 finished"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("short.bin\" is too short to judge"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(top / "short.bin"), "\x01\x02\x03\x04\x05\x06");

    const Result all = runCli({"--password-stdin", "--decode", "--all", "-q", (top / "short.bin").string()},
                              lines({kPasswords[0]}));
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(readFile(top / "short.bin"), reference::transformedBytes("\x01\x02\x03\x04\x05\x06", kPasswords[0]));
}

// The dry run predicts what the run would meet, and ends with the same summary and exit status: a
// result that exists, a file on a read-only medium, a folder that cannot be written.
TEST_F(CliPasswordsTest, ADryRunPredictsWhatTheRunWouldMeet)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a read-only medium is mounted for the test, which needs root";
    }
    const fs::path disc = dir_.path() / "disc";
    fs::create_directories(disc);
    testsupport::ScopedTmpfs medium(disc);
    ASSERT_TRUE(medium.mounted()) << medium.error();
    writeFile(disc / "a.txt", reference::transformedBytes(documentBytes(1), kPasswords[0]));
    writeFile(disc / "b.txt", reference::transformedBytes(documentBytes(2), kPasswords[1]));
    writeFile(disc / "plain.txt", documentBytes(3));
    ASSERT_TRUE(medium.makeReadOnly());
    const fs::path out = dir_.path() / "out";
    fs::create_directories(out);
    writeFile(out / "a.txt", "an earlier result");

    const std::string both = lines({kPasswords[0], kPasswords[1]});
    const Result inPlace = runCli({"--password-stdin", "--decode", "--dry-run", "-r", disc.string()}, both);
    EXPECT_EQ(inPlace.exitCode, 1) << inPlace.err;
    EXPECT_EQ(occurrences(inPlace.out, "would fail: "), 2u) << inPlace.out;
    EXPECT_NE(inPlace.out.find("Summary: 0 would be decoded, 1 would be skipped (1 not encoded), 2 would fail"),
              std::string::npos)
        << inPlace.out;

    const Result into = runCli({"--password-stdin", "--decode", "--dry-run", "-r", "--into", out.string(), disc.string()}, both);
    EXPECT_EQ(into.exitCode, 1) << into.err;
    EXPECT_NE(into.out.find("a.txt\": would fail: \"" + (out / "a.txt").string() + "\" exists already"), std::string::npos)
        << into.out;
    EXPECT_NE(into.out.find("b.txt\": would be decoded into \"" + (out / "b.txt").string() + "\" with password 2"),
              std::string::npos)
        << into.out;
    const Result run = runCli({"--password-stdin", "--decode", "-r", "--into", out.string(), disc.string()}, both);
    EXPECT_EQ(run.exitCode, into.exitCode) << run.err;
    EXPECT_EQ(readFile(out / "a.txt"), "an earlier result");
    EXPECT_EQ(readFile(out / "b.txt"), documentBytes(2));
}

// Password lines: one that breaks the password rule is named by its number and nothing is written;
// several go with --decode alone; hundreds are taken, and the file fits the one that is its own.
TEST_F(CliPasswordsTest, PasswordLinesAreCheckedBeforeAnythingIsWritten)
{
    const fs::path file = dir_.path() / "letter.txt";
    const std::string letter = documentBytes(5);
    writeFile(file, reference::transformedBytes(letter, "passw0rd-150"));
    const std::string encoded = readFile(file);
    const struct {
        std::vector<std::string> args;
        std::string input;
        const char* says;
    } refused[] = {
        {{"--decode"}, "good-one\nab\nanother\n", "password line 2: "},
        {{"--decode"}, "good-one\n\n", "password line 2: "},
        {{"--encode"}, "one-pass\ntwo-pass\n", "several passwords on standard input"},
        {{}, "one-pass\ntwo-pass\n", "several passwords on standard input"},
        {{"--decode", "--all"}, "one-pass\ntwo-pass\n", "--all transforms with one password"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"--password-stdin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file.string());
        const Result r = runCli(args, c.input);
        EXPECT_EQ(r.exitCode, 2) << c.input << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(readFile(file), encoded);
    }
    std::vector<std::string> hundreds;
    for (int i = 1; i <= 200; ++i) {
        hundreds.push_back("passw0rd-" + std::to_string(i));
    }
    const Result many = runCli({"--password-stdin", "--decode", file.string()}, lines(hundreds));
    EXPECT_EQ(many.exitCode, 0) << many.err;
    EXPECT_EQ(readFile(file), letter);
    EXPECT_NE(many.out.find("(password 150: 1)"), std::string::npos) << many.out;
}
