// For make bench only: the sequential durable floor of a batch. Rewrites each FILE in place (every
// byte read, combined with a fixed code and written back to where it was) and flushes it once
// before the next, in one process: what any tool that reports each file durable before it goes on
// must at least spend. No journal, no lock, no look: a run of it that is cut off leaves its file in
// a state that nothing can tell.
//   brindlemox-rewrite-in-place FILE...

#include "platform/FileAccess.h"
#include "platform/ProgramArguments.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    const auto files = platform::programArguments(argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "usage: brindlemox-rewrite-in-place FILE...\n");
        return 2;
    }
    std::vector<char> buffer;
    int status = 0;
    for (const auto& file : files) {
        try {
            const auto open = platform::openExistingForUpdate(file.path);
            buffer.resize(static_cast<std::size_t>(open->size()));
            const std::size_t read = open->readAt(0, buffer);
            for (std::size_t i = 0; i < read; ++i) {
                buffer[i] = static_cast<char>(buffer[i] ^ 0x5A);
            }
            open->writeAt(0, std::span<const char>(buffer.data(), read));
            open->sync();
            open->close();
        } catch (const platform::FileError& e) {
            std::fprintf(stderr, "brindlemox-rewrite-in-place: %s\n", e.what());
            status = 1;
        }
    }
    return status;
}
