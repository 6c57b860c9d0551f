#pragma once
// The look before a rewrite, as --decode and --encode use it: the dialogs' own judgement (look/, on
// Qt Core), with its doubts in the terminal's words. The program plugs it into transformFiles(), so
// that the library of commands stays free of Qt.

#include "cli/TransformCommand.h"

#include <filesystem>
#include <string>
#include <vector>

namespace cli {

// Looks at `file` as a rewrite `way` (Encode or Decode) with each of `passwords` would.
FileFit lookAtFile(const std::filesystem::path& file, const std::vector<std::string>& passwords, Way way);

} // namespace cli
