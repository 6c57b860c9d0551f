#pragma once
// The shell's "open" action: what a double click in the file manager does.

#include <cstdint>
#include <string>

namespace platform {

// Opens `file` (a web address, a document or a program) without waiting for it.
// `directory` empty means none. Returns, as ShellExecute does, a value above 32 when the shell
// started the item and a shell error code from 0 to 32 otherwise (2: file not found).
std::intptr_t shellOpen(const std::string& file, const std::string& parameters,
                        const std::string& directory, int showCommand);

} // namespace platform
