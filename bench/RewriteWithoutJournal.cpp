// For make bench only: rewrites each FILE in place as brindlemox-cli does - the same password rule,
// the same engine - but without a crash journal, so that the benchmark can tell what the journal
// costs. The password is the first line of standard input. Built only with the benchmarks and never
// installed: a run of it that is cut off leaves its file in a state that no later run can finish.
//   brindlemox-rewrite-without-journal FILE... < PASSWORD-LINE

#include "cipher/Password.h"
#include "platform/ProgramArguments.h"
#include "platform/StandardStreams.h"
#include "rewrite/TransformFile.h"

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (!platform::fillMissingStandardStreams()) {
        return 1;
    }
    const auto files = platform::programArguments(argc, argv);
    if (files.empty()) {
        std::cerr << "usage: brindlemox-rewrite-without-journal FILE... < PASSWORD-LINE\n";
        return 2;
    }
    std::string typed;
    std::getline(std::cin, typed);
    if (!typed.empty() && typed.back() == '\r') {
        typed.pop_back();
    }
    cipher::PasswordProblem problem = cipher::PasswordProblem::None;
    auto key = cipher::passwordKeyBytes(typed, problem);
    cipher::wipeSecret(typed);
    if (!key) {
        std::cerr << "brindlemox-rewrite-without-journal: " << cipher::describe(problem) << "; no file was touched\n";
        return 2;
    }

    rewrite::TransformOptions options;
    options.journal = false;
    int status = 0;
    for (const auto& file : files) {
        std::string working = *key;   // the transform scrambles its password in place
        try {
            rewrite::TransformFile(file.path, working, options);
        } catch (const rewrite::FileTransformError& e) {
            std::cerr << "brindlemox-rewrite-without-journal: " << e.what() << '\n';
            status = 1;
        }
        cipher::wipeSecret(working);
    }
    cipher::wipeSecret(*key);
    return status;
}
