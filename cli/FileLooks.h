#pragma once
// The look before a rewrite, as --decode and --encode use it: the same judgement as the dialogs'
// (look/), handed to the batch as a function, and its doubts in the terminal's words.

#include "cli/CommandLine.h"
#include "rewrite/Batch.h"

#include <filesystem>
#include <string>

namespace cli {

// What a look at one file found, kept for the words: its doubt (0: none) and, where the file is of
// a known kind now, that kind's name.
struct FileLookWords {
    int doubt = 0;
    std::string kindNow;
};

// Looks at `file` as a rewrite `way` (Encode or Decode) with `password` would.
FileLookWords lookAtFile(const std::filesystem::path& file, const std::string& password, Way way);

// Why a rewrite `way` of a file looks wrong, for a line that names the file first: "does not look
// encoded: ...". Empty for no doubt.
std::string doubtText(const FileLookWords& look, Way way);

} // namespace cli
