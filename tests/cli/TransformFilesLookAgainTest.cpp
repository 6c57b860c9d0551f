// brindlemox-cli's run with --decode, in process, with a look of the test's own: the run looks at
// each file again just before its turn, so what it does with a file rests on the file as it is
// then, whatever changed since the first look.
#include "cli/TransformCommand.h"

#include "ReferenceCipher.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// std::cin, std::cout and std::cerr read from and written to strings while one lives.
class Redirected {
public:
    explicit Redirected(const std::string& input) : in_(input)
    {
        oldIn_ = std::cin.rdbuf(in_.rdbuf());
        oldOut_ = std::cout.rdbuf(out_.rdbuf());
        oldErr_ = std::cerr.rdbuf(err_.rdbuf());
    }
    ~Redirected()
    {
        std::cin.rdbuf(oldIn_);
        std::cout.rdbuf(oldOut_);
        std::cerr.rdbuf(oldErr_);
    }
    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

private:
    std::istringstream in_;
    std::ostringstream out_, err_;
    std::streambuf* oldIn_ = nullptr;
    std::streambuf* oldOut_ = nullptr;
    std::streambuf* oldErr_ = nullptr;
};

} // namespace

// Between the first look and the run: one file changed so that it now looks wrong, one appeared,
// and one changes while the run looks at it again. The first is passed over with its reason, the
// new one is looked at like the others and decoded, the last is told and not touched; the rest are
// decoded. Nothing is decoded without a look just before its turn that said it looks right.
#ifndef _WIN32
TEST(TransformFilesLookAgain, ActsOnEachFileAsItIsAtItsTurn)
{
    testsupport::TempDir dir;
    const testsupport::SavedVariable savedState("XDG_STATE_HOME");
    testsupport::setEnvironment("XDG_STATE_HOME", (dir.path() / "state").string());
    const fs::path top = dir.path() / "top";
    fs::create_directories(top);
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"}) {
        writeFile(top / name, std::string("SCRAMBLED ") + name);
    }
    // A file looks wrong when it starts "PLAIN".
    std::vector<std::string> lookedAt;
    const cli::FileLook look = [&](const fs::path& file, const std::vector<std::string>&, cli::Way) {
        lookedAt.push_back(file.filename().string());
        if (lookedAt.size() == 4) {   // the last of the first looks: change the tree under the run
            writeFile(top / "a.bin", "PLAIN now");
            writeFile(top / "b2.bin", "SCRAMBLED new");
        }
        if (lookedAt.size() == 8) {   // the run's look at c.bin: it changes as it is looked at
            writeFile(top / "c.bin", "SCRAMBLED c.bin, longer now");
        }
        const bool plain = readFile(file).rfind("PLAIN", 0) == 0;
        return plain ? cli::FileFit{.kind = cli::FileFit::Kind::NotEncoded, .password = 0, .reason = "looks plain"}
                     : cli::FileFit{.kind = cli::FileFit::Kind::Fits, .password = 0, .reason = ""};
    };
    cli::Options options;
    options.way = cli::Way::Decode;
    options.recursive = true;
    options.passwordFromStdin = true;
    options.files = {top};

    int status = -1;
    std::string out, err;
    {
        const Redirected io("tiger42\n");
        status = cli::transformFiles(options, look);
        out = io.out();
        err = io.err();
    }
    EXPECT_EQ(lookedAt, (std::vector<std::string>{"a.bin", "b.bin", "c.bin", "d.bin", "a.bin", "b.bin", "b2.bin",
                                                  "c.bin", "d.bin"}));
    EXPECT_EQ(status, 1) << err;   // c.bin could not be done
    EXPECT_EQ(readFile(top / "a.bin"), "PLAIN now");
    EXPECT_NE(err.find("a.bin\" looks plain; skipped"), std::string::npos) << err;
    EXPECT_EQ(readFile(top / "c.bin"), "SCRAMBLED c.bin, longer now");
    EXPECT_NE(err.find("c.bin\" changed after it was looked at; it was not touched"), std::string::npos) << err;
    for (const char* name : {"b.bin", "b2.bin", "d.bin"}) {
        const std::string before = name == std::string("b2.bin") ? "SCRAMBLED new" : std::string("SCRAMBLED ") + name;
        EXPECT_EQ(readFile(top / name), reference::transformedBytes(before, "tiger42")) << name;
        EXPECT_NE(out.find(std::string(name) + ": decoded\n"), std::string::npos) << out;
    }
    EXPECT_NE(out.find("Summary: 3 decoded, 1 skipped (1 not encoded), 1 failed (1 changed since the look)"),
              std::string::npos)
        << out;
}
#endif
