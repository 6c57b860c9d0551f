/*
 * Builds the one-line texts a run hands to TransformOptions::notice, and the words that name a run
 * kind in them. Each builder returns a whole sentence from the file name, the earlier run's kind
 * and, where given, a percentage, the system's reason or the lost ranges. tell only passes a
 * finished text on. Nothing here keeps state, so the functions can be called in any order.
 */
#include "rewrite/Notices.h"

namespace rewrite {

std::string doneWord(RunKind kind)
{
    switch (kind) {
    case RunKind::Encode: return "encoded";
    case RunKind::Decode: return "decoded";
    case RunKind::Transform: break;
    }
    // Reached by RunKind::Transform and by any value the switch does not list, so every kind gets
    // a word.
    return "transformed";
}

std::string earlierRunName(RunKind kind, bool definite)
{
    // `definite` picks "the" over "an": (Decode, true) gives "the earlier decode".
    const std::string article = definite ? "the" : "an";
    switch (kind) {
    case RunKind::Encode: return article + " earlier encode";
    case RunKind::Decode: return article + " earlier decode";
    case RunKind::Transform: break;
    }
    return article + " earlier run";
}

} // namespace rewrite

namespace rewrite::notices {

std::string quoted(const std::filesystem::path& fileName)
{
    // Taken through u8string so the name comes out in UTF-8 whatever the path's native encoding;
    // its char8_t units are copied byte for byte into the plain string.
    const std::u8string name = fileName.u8string();
    std::string text = "\"";
    text.append(name.begin(), name.end());
    text += '"';
    return text;
}

void tell(const TransformOptions& options, const std::string& text)
{
    // With no callback set, the text is dropped.
    if (options.notice) {
        options.notice(text);
    }
}

std::string noJournal(const std::filesystem::path& fileName, const std::string& reason)
{
    return "no crash journal can be kept for " + quoted(fileName) + " (" + reason +
           "): if this run is cut off by a crash or a power cut, the file cannot be recovered";
}

std::string journalNotWritten(const std::filesystem::path& fileName, const std::string& reason)
{
    return "the crash journal of " + quoted(fileName) + " cannot be written (" + reason +
           "); the run goes on, but if it is now cut off by a crash or a power cut, the file "
           "cannot be recovered";
}

std::string journalNotRemoved(const std::filesystem::path& fileName, const std::string& reason)
{
    return "the crash journal of " + quoted(fileName) + " could not be removed (" + reason +
           "); brindlemox-cli --list-interrupted shows it";
}

namespace {

// "an earlier run on "F"", "an earlier encode of "F"".
std::string earlierRunOn(const std::filesystem::path& fileName, RunKind earlier)
{
    // A plain run is "on" the file, an encode or a decode "of" it: Encode with a.bin ends in
    // "earlier encode of "a.bin"".
    return earlierRunName(earlier) + (earlier == RunKind::Transform ? " on " : " of ") + quoted(fileName);
}

} // namespace

std::string finishing(const std::filesystem::path& fileName, int percent, RunKind earlier)
{
    // `percent` is printed as given, with no clamping: 42 gives "... stopped at 42%; finishing
    // it".
    return earlierRunOn(fileName, earlier) + " stopped at " + std::to_string(percent) + "%; finishing it";
}

std::string finishingWholeDone(const std::filesystem::path& fileName, RunKind earlier)
{
    return earlierRunOn(fileName, earlier) +
           " was cut off after it had rewritten every byte, before its end was recorded; finishing it";
}

std::string finishingPutBack(const std::filesystem::path& fileName, int percentStillToPutBack, RunKind earlier)
{
    // Here the percentage counts what is still to go back, not what was done.
    return earlierRunOn(fileName, earlier) + " was putting the file back when it stopped (" +
           std::to_string(percentStillToPutBack) + "% still to put back); finishing the put-back";
}

std::string earlierRunChangedNothing(const std::filesystem::path& fileName, RunKind earlier)
{
    return earlierRunOn(fileName, earlier) +
           " was cut off, but the file is as it was before that run; its journal is removed";
}

std::string earlierRunTore(const std::filesystem::path& fileName, const std::vector<ByteRange>& lost)
{
    // Always says "an earlier run", whatever kind that run was; describeLostRanges words the torn
    // ranges.
    return "an earlier run on " + quoted(fileName) + " ended, but a crash had torn " + describeLostRanges(lost) +
           ", which are lost";
}

} // namespace rewrite::notices
