#include "cli/TerminalWords.h"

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
