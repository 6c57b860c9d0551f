#pragma once
// The shell's "open" action: what a double click in the file manager does.

#include <cstdint>
#include <future>
#include <string>

namespace platform {

// Opens `file` (a web address, a document or a program) without waiting for it.
// `directory` empty means none. Returns, as ShellExecute does, a value above 32 when the shell
// started the item and a shell error code from 0 to 32 otherwise (2: file not found).
std::intptr_t shellOpen(const std::string& file, const std::string& parameters,
                        const std::string& directory, int showCommand);

// The shell's answer, and where it hands the link on to an opener program that decides only
// later whether it could open it (xdg-open, which exits 3 when no program is there for the
// link): that program's exit status once it has ended, 0 when it opened the link. Where the
// answer is final when the call returns (ShellExecute), `openerExit` is not valid.
struct ShellOpening {
    std::intptr_t result = 0;
    std::shared_future<int> openerExit;
};
ShellOpening shellOpenWatched(const std::string& file, const std::string& parameters,
                              const std::string& directory, int showCommand);

} // namespace platform
