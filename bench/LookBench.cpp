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

#include "look/FileLook.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
