#include "rewrite/Notices.h"

namespace rewrite::notices {

std::string quoted(const std::filesystem::path& fileName)
{
    const std::u8string name = fileName.u8string();
    std::string text = "\"";
    text.append(name.begin(), name.end());
    text += '"';
    return text;
}

void tell(const TransformOptions& options, const std::string& text)
{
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

std::string finishing(const std::filesystem::path& fileName, int percent)
{
    return "an earlier run on " + quoted(fileName) + " stopped at " + std::to_string(percent) + "%; finishing it";
}

std::string finishingPutBack(const std::filesystem::path& fileName, int percentStillToPutBack)
{
    return "an earlier run on " + quoted(fileName) + " was putting the file back when it stopped (" +
           std::to_string(percentStillToPutBack) + "% still to put back); finishing the put-back";
}

std::string earlierRunTore(const std::filesystem::path& fileName, const std::vector<ByteRange>& lost)
{
    return "an earlier run on " + quoted(fileName) + " ended, but a crash had torn " + describeLostRanges(lost) +
           ", which are lost";
}

} // namespace rewrite::notices
