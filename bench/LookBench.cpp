// How long the look before a rewrite takes (the dialogs', and brindlemox-cli's): the head, the tail
// and a few samples read, transformed in memory with the password, the first bytes judged by the
// MIME database and the rest by the rule of the kind they start as. It reads those stretches only,
// so the file's size should hardly count.
//
//   look_bench --look-file=PATH [google benchmark flags]   the look, over and over (page-cached)
//   look_bench --once PATH                                 one look, its time in milliseconds
//                                                          (after the page cache is dropped: cold)
//
// Journals are looked for in the state folder ($XDG_STATE_HOME/brindlemox), as the dialogs do.
//
// BM_FitOfManyFiles times the look of a run that decodes with several passwords (look::fitOf, as
// brindlemox-cli --decode and the window for many files make it) over 1,000 files with 1, 2 and 5
// passwords: half of them text as people write it, half bytes of no kind, which look encoded and
// are tried with every password, so the cost of each further password shows in full.

#include "look/FileLook.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <unistd.h>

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

// 1,000 files of 4 KiB to 256 KiB in a folder of their own, made once and removed at the end.
class ManyFiles {
public:
    ManyFiles()
        : folder_(std::filesystem::temp_directory_path() / ("brindlemox-look-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(folder_);
        std::mt19937_64 random(31);
        std::uniform_int_distribution<std::size_t> size(4096, 262144);
        std::uniform_int_distribution<int> letter('a', 'z');
        for (int i = 0; i < 1000; ++i) {
            std::string bytes(size(random), ' ');
            for (std::size_t at = 0; at < bytes.size(); ++at) {
                if (i % 2 == 1) {
                    bytes[at] = static_cast<char>(random());
                } else if (at % 64 == 63) {
                    bytes[at] = '\n';
                } else if (at % 7 != 6) {
                    bytes[at] = static_cast<char>(letter(random));
                }
            }
            const auto file = folder_ / ("f" + std::to_string(i) + ".txt");
            std::ofstream(file, std::ios::binary) << bytes;
            files_.push_back(file);
        }
    }
    ~ManyFiles() { std::filesystem::remove_all(folder_); }
    const std::vector<std::filesystem::path>& files() const { return files_; }

private:
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> files_;
};

void BM_FitOfManyFiles(benchmark::State& state)
{
    static const ManyFiles made;
    std::vector<std::string> passwords;
    for (int p = 0; p < state.range(0); ++p) {
        passwords.push_back("benchmark-" + std::to_string(p));
    }
    for (auto _ : state) {
        for (const auto& file : made.files()) {
            const look::Fit fit = look::fitOf(file, passwords, look::Direction::Decode);
            benchmark::DoNotOptimize(fit);
        }
    }
    state.counters["passwords"] = static_cast<double>(passwords.size());
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(made.files().size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FitOfManyFiles)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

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
