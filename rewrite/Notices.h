#pragma once
// The one-line notices a run tells the person (TransformOptions::notice) before or during it: that
// an earlier, cut-off run is being finished, or what its crash journal cannot do.

#include "rewrite/Layout.h"
#include "rewrite/RunKind.h"
#include "rewrite/TransformFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rewrite::notices {

// The file's name as the messages show it: in double quotes, in UTF-8.
std::string quoted(const std::filesystem::path& fileName);

// Tells `text` through options.notice, if there is one.
void tell(const TransformOptions& options, const std::string& text);

std::string noJournal(const std::filesystem::path& fileName, const std::string& reason);
std::string journalNotWritten(const std::filesystem::path& fileName, const std::string& reason);
std::string journalNotRemoved(const std::filesystem::path& fileName, const std::string& reason);
std::string finishing(const std::filesystem::path& fileName, int percent, RunKind earlier);
std::string finishingWholeDone(const std::filesystem::path& fileName, RunKind earlier);
std::string finishingPutBack(const std::filesystem::path& fileName, int percentStillToPutBack, RunKind earlier);
std::string earlierRunChangedNothing(const std::filesystem::path& fileName, RunKind earlier);
std::string earlierRunTore(const std::filesystem::path& fileName, const std::vector<ByteRange>& lost);

} // namespace rewrite::notices
