// Throughput of the key-stream cipher and of the whole in-place file transform.
//
//   cipher_bench [--bench-file=PATH] [google benchmark flags]
//
// The file benchmark rewrites PATH (default: a 256 MiB file it creates in the temporary folder)
// over and over; the file stays in the page cache, so this measures the program, not the disk.

#include "cipher/FileKeyStream.h"
#include "cipher/KeyStream.h"
#include "cipher/KeyStreamCipher.h"
#include "rewrite/TransformFile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path gBenchFile;

void BM_KeyStreamCipher(benchmark::State& state)
{
    std::string data(4096, '\x5A');
    std::string key(static_cast<std::size_t>(state.range(0)), '\0');
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<char>(i * 37 + 11);
    }
    for (auto _ : state) {
        cipher::KeyStreamCipher(data, key);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_KeyStreamCipher)->Arg(3)->Arg(8)->Arg(24);

// The file's key stream alone, over 16 MiB in memory, chunk by chunk as FileKeyStream::transform
// drives it; the arguments are the password's length and the build of the loops (0 the plain
// one, 1 the AVX2 one, which is what transform runs where the processor has AVX2).
void BM_FileKeyStreamTransform(benchmark::State& state)
{
    using cipher::detail::Loops;
    const Loops loops = state.range(1) == 0 ? Loops::Plain : Loops::Avx2;
    if (!cipher::detail::canRun(loops)) {
        state.SkipWithError("this processor has no AVX2");
        return;
    }
    constexpr std::uint64_t kLength = 16u << 20;
    std::string scrambled(static_cast<std::size_t>(state.range(0)), '\0');
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        scrambled[i] = static_cast<char>(i * 37 + 11);
    }
    const cipher::FileKeyStream stream(scrambled, kLength);
    std::vector<unsigned char> data(kLength, 0x5A);
    std::string key = stream.keyAtChunk(0);
    for (auto _ : state) {
        cipher::detail::applyChunks(data.data(), data.size(), reinterpret_cast<unsigned char*>(key.data()),
                                    key.size(), static_cast<std::size_t>(stream.chunk()), loops);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLength));
}
BENCHMARK(BM_FileKeyStreamTransform)->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{1, 3, 5, 8, 24, 64, 300, 4096}, {0, 1}});

void BM_TransformFile(benchmark::State& state)
{
    const auto size = std::filesystem::file_size(gBenchFile);
    for (auto _ : state) {
        std::string password = "benchmark";
        rewrite::TransformFile(gBenchFile, password);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_TransformFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void makeBenchFile(std::uint64_t size)
{
    std::ofstream out(gBenchFile, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>(i * 2654435761u >> 13);
    }
    for (std::uint64_t done = 0; done < size; done += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool ownFile = true;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bench-file=", 13) == 0) {
            gBenchFile = argv[i] + 13;
            ownFile = false;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (ownFile) {
        gBenchFile = std::filesystem::temp_directory_path() / "brindlemox-bench.bin";
        makeBenchFile(256u << 20);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ownFile) {
        std::filesystem::remove(gBenchFile);
    }
    return 0;
}
