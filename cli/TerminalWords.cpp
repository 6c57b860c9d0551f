#include "cli/TerminalWords.h"

#include "messages/Words.h"

#include <iostream>

namespace cli {

const messages::JournalAdvice& terminalAdvice()
{
    static const messages::JournalAdvice advice{
        "brindlemox-cli --forget-interrupted clears that journal",
        "clear the journal with brindlemox-cli --forget-interrupted",
        "brindlemox-cli --resume-from-journal finishes that run",
        "brindlemox-cli --forget-interrupted clears it",
        "brindlemox-cli --list-interrupted shows it",
    };
    return advice;
}

std::string failureLine(const rewrite::FileTransformError& error)
{
    using Detail = rewrite::FileTransformError::Detail;
    // Windows' own guards: what refused, and what the person can do about it. Only a file that
    // nothing was written to is told so.
    if (error.fileState() == rewrite::FileTransformError::FileState::Unchanged && !error.earlierRun()) {
        const std::string file = messages::quoted(error.fileName());
        if (error.detail() == Detail::Guarded) {
            return file + " cannot be changed: Windows refused to let brindlemox-cli write it, although it is not "
                          "read-only (" + error.systemReason() + "). Controlled folder access is a likely cause: it "
                          "keeps programs it does not know from changing files in Documents, Pictures and other "
                          "protected folders. To allow brindlemox-cli there, open Windows Security > Virus & threat "
                          "protection > Ransomware protection > Allow an app through Controlled folder access, and "
                          "add brindlemox-cli.exe. The file is unchanged";
        }
        if (error.detail() == Detail::OpenElsewhere) {
            return file + " is in use by another transform or open in another program, which lets no one else "
                          "change it meanwhile: close it there, or let that run end, then run again; the file is "
                          "unchanged";
        }
    }
    return messages::failureLine(error, terminalAdvice());
}

std::string noticeLine(const rewrite::Notice& notice)
{
    return messages::noticeText(notice, terminalAdvice());
}

void complain(const std::string& message)
{
    std::cerr << "brindlemox-cli: " << message << '\n';
}

} // namespace cli
