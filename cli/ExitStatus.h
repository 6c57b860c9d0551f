#pragma once
// What brindlemox-cli's exit status says (the usage text lists them too).

namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// A run only finished an earlier, cut-off run on a file and did not transform it once more.
constexpr int kExitFinishedEarlierRun = 3;
// No file failed nor only finished an earlier run, but files were skipped: by the look of
// --decode or --encode, or as symbolic links.
constexpr int kExitSkipped = 4;
// Stopped by a signal: 128 + its number (StopSignals::exitStatus).

} // namespace cli
