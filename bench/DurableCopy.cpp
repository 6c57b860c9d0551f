// For make bench only: the sequential durable floor of results written into a folder. Copies each
// FILE into FOLDER under its own name, one after the other, in one process: the copy's bytes
// written and flushed, then the folder flushed, before the next file. What any tool that reports
// each result durable before it goes on must at least spend. No temporary name, no look.
//   brindlemox-durable-copy FOLDER FILE...

#include "platform/FileAccess.h"
#include "platform/ProgramArguments.h"
#include "platform/StateFolder.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    const auto arguments = platform::programArguments(argc, argv);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: brindlemox-durable-copy FOLDER FILE...\n");
        return 2;
    }
    const std::filesystem::path folder = arguments.front().path;
    std::vector<char> buffer;
    int status = 0;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::filesystem::path& file = arguments[i].path;
        try {
            const auto from = platform::openExistingForReading(file);
            buffer.resize(static_cast<std::size_t>(from->size()));
            const std::size_t read = from->readAt(0, buffer);
            const auto to = platform::createNewForUpdate(folder / file.filename());
            to->writeAt(0, std::span<const char>(buffer.data(), read));
            to->sync();
            to->close();
            platform::syncFolder(folder);
        } catch (const platform::FileError& e) {
            std::fprintf(stderr, "brindlemox-durable-copy: %s\n", e.what());
            status = 1;
        }
    }
    return status;
}
