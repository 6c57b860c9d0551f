// How long the look before a rewrite takes (the dialogs', and brindlemox-cli's): the head, the tail
// and a few samples read, transformed in memory with the password, the first bytes judged by the
// MIME database and the rest by the rule of the kind they start as. It reads those stretches only,
// so the file's size should hardly count.
//
//   look_bench --look-file=PATH [google benchmark flags]   the look, over and over (page-cached)
//   look_bench --once PATH                                 one look, its time in milliseconds
//                                                          (after the page cache is dropped: cold)
//
// BM_FitOfThousandFiles times the look of a many-files decode (look::fitOf) over 1,000 encoded
// letters of 4 KiB to 256 KiB (made once, in a temporary folder) with 1, 2 and 5 passwords, none of
// them right but the last: the difference between two rows is what each further password a person
// gives costs.
//
// Journals are looked for in the state folder ($XDG_STATE_HOME/brindlemox), as the dialogs do.

#include "look/FileLook.h"
#include "rewrite/TransformFile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

std::filesystem::path gLookFile;

void BM_LookBeforeRewrite(benchmark::State& state)
{
    if (gLookFile.empty()) {
        state.SkipWithError("no --look-file given");
        return;
    }
    const auto mode = state.range(0) == 0 ? look::Direction::Encode : look::Direction::Decode;
    for (auto _ : state) {
        const look::Look seen = look::lookBeforeRewrite(gLookFile, "benchmark", mode);
        benchmark::DoNotOptimize(seen.doubt);
    }
    state.counters["file MiB"] = static_cast<double>(std::filesystem::file_size(gLookFile) >> 20);
}
BENCHMARK(BM_LookBeforeRewrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const std::string kRightPassword = "Sunflower1998";

// 1,000 letters of plain text, 4 KiB to 256 KiB, encoded with kRightPassword: made on first use.
const std::vector<std::filesystem::path>& encodedLetters()
{
    static QTemporaryDir folder;
    static std::vector<std::filesystem::path> files;
    if (!files.empty()) {
        return files;
    }
    qputenv("XDG_STATE_HOME", folder.filePath(QStringLiteral("state")).toLocal8Bit());
    static const char* const words[] = {"harvest", "letter", "river", "account", "winter", "garden", "meeting"};
    std::mt19937 random(17);
    for (int i = 0; i < 1000; ++i) {
        const std::size_t size = 4096 + random() % (256 * 1024 - 4096);
        std::string text;
        while (text.size() < size) {
            text += words[random() % 7];
            text += random() % 12 == 0 ? ".\n" : " ";
        }
        const std::filesystem::path file = folder.filePath(QString::number(i) + QStringLiteral(".txt")).toStdString();
        std::ofstream(file, std::ios::binary) << text;
        std::string password = kRightPassword;
        rewrite::TransformFile(file, password);
        files.push_back(file);
    }
    return files;
}

// The look of a many-files decode over the 1,000 letters with state.range(0) passwords (the right
// one last).
void BM_FitOfThousandFiles(benchmark::State& state)
{
    const std::vector<std::filesystem::path>& files = encodedLetters();
    std::vector<std::string> passwords;
    for (std::int64_t i = 1; i < state.range(0); ++i) {
        passwords.push_back("Sunflower199" + std::to_string(i));
    }
    passwords.push_back(kRightPassword);
    for (auto _ : state) {
        for (const std::filesystem::path& file : files) {
            const look::Fit fit = look::fitOf(file, passwords, look::Direction::Decode);
            benchmark::DoNotOptimize(fit.kind);
        }
    }
    state.counters["s a file"] = benchmark::Counter(static_cast<double>(files.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_FitOfThousandFiles)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        const auto started = std::chrono::steady_clock::now();
        const look::Look seen = look::lookBeforeRewrite(argv[2], "benchmark", look::Direction::Decode);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        benchmark::DoNotOptimize(seen.doubt);
        std::printf("%.2f\n", took.count());
        return 0;
    }
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--look-file=", 12) == 0) {
            gLookFile = argv[i] + 12;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
