#pragma once
// The terminal's words for what a run reports: the shared lines (messages/), with the advice on
// crash journals naming the command line's own options, and where they go.

#include "messages/RunMessages.h"
#include "rewrite/Notice.h"
#include "rewrite/TransformFile.h"

#include <string>

namespace cli {

// How the command line tells its user to clear, list or resume a journal: by its options.
const messages::JournalAdvice& terminalAdvice();

// The line for a run that did not complete: "\"F\" cannot be written: ...; the file is unchanged".
std::string failureLine(const rewrite::FileTransformError& error);
// A notice of the engine, as the terminal shows it.
std::string noticeLine(const rewrite::Notice& notice);

// Says `message` on the standard error, after the program's name.
void complain(const std::string& message);

} // namespace cli
