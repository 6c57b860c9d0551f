/*
 * Gives the command line its own wording of the shared run messages. One journal advice, built on
 * first use, names the CLI's options and feeds both failureLine and noticeLine; failureLine words
 * two Windows refusals itself, for an unchanged file outside an earlier run, and leaves every
 * other case to messages::failureLine.
 */
#include "cli/TerminalWords.h"

#include "messages/Words.h"

#include <iostream>
#include <vector>

namespace cli {

const messages::JournalAdvice& terminalAdvice()
{
    // The options that act on a journal, as the user types them.
    static const std::vector<messages::Value> options{
        {"forget", "brindlemox-cli --forget-interrupted"},
        {"resume", "brindlemox-cli --resume-from-journal"},
        {"list", "brindlemox-cli --list-interrupted"},
    };
    // Initialized once on the first call, even across threads, so the returned reference stays
    // valid for the program's whole life.
    static const messages::JournalAdvice advice{
        messages::fill("{forget} clears that journal", options),
        messages::fill("clear the journal with {forget}", options),
        messages::fill("{resume} finishes that run", options),
        messages::fill("{forget} clears it", options),
        messages::fill("{list} shows it", options),
    };
    return advice;
}

std::string failureLine(const rewrite::FileTransformError& error)
{
    using Detail = rewrite::FileTransformError::Detail;
    // Windows' own guards: what refused, and what the person can do about it. Only a file that
    // nothing was written to is told so.
    if (error.fileState() == rewrite::FileTransformError::FileState::Unchanged && !error.earlierRun()) {
        // {reason} is filled only in the Guarded line; the OpenElsewhere text leaves it out.
        const std::vector<messages::Value> values{
            {"file", messages::quoted(error.fileName())},
            {"reason", error.systemReason()},
        };
        if (error.detail() == Detail::Guarded) {
            return messages::fill(
                "{file} cannot be changed: Windows refused to let brindlemox-cli write it, although it is not "
                "read-only ({reason}). Controlled folder access is a likely cause: it keeps programs it does not know "
                "from changing files in Documents, Pictures and other protected folders. To allow brindlemox-cli "
                "there, open Windows Security > Virus & threat protection > Ransomware protection > Allow an app "
                "through Controlled folder access, and add brindlemox-cli.exe. The file is unchanged",
                values);
        }
        if (error.detail() == Detail::OpenElsewhere) {
            return messages::fill("{file} is in use by another transform or open in another program, which lets no "
                                  "one else change it meanwhile: close it there, or let that run end, then run "
                                  "again; the file is unchanged",
                                  values);
        }
    }
    // Any other detail, a file already written to, or an earlier run's file gets the shared line,
    // with the journal advice above.
    return messages::failureLine(error, terminalAdvice());
}

std::string noticeLine(const rewrite::Notice& notice)
{
    return messages::noticeText(notice, terminalAdvice());
}

void complain(const std::string& message)
{
    // std::cerr is unit-buffered, so each line is flushed at once.
    std::cerr << "brindlemox-cli: " << message << '\n';
}

} // namespace cli
