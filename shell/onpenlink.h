#pragma once
// onpenlink: opens a link (a web address, a document, a program) through the shell's "open"
// action and warns the user when the shell could not open it.

#include "toolkit/TestHook.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class onpenlink {
public:
    // The link to open. Empty at first; ExecuteLink only ever replaces it with a non-empty link,
    // so it keeps the last one given.
    QString Link;

    // Opens `pstrLINK`, or the link already held when `pstrLINK` is empty, in the folder
    // `StartingFolder` (none when empty) with the window show command `ShowCmd`. Does not wait
    // for the opened item. A shell result from 0 to 32 shows the warning
    // "Error jumping to/launching:" followed by the link. Where the shell hands the link to an
    // opener program that decides later (xdg-open), the same warning comes when that program
    // fails within kOpenerVerdictMs; the window's events go on meanwhile, and an opener still
    // running then (a browser it waits for, say) is taken to have opened the link.
    void ExecuteLink(const QString& pstrLINK, int ShowCmd, const QString& StartingFolder);

    static constexpr int kOpenerVerdictMs = 2000;

    // Test hook: while set, it stands in for the shell's open action (platform::shellOpen: file,
    // parameters, directory, show command).
    static toolkit::TestHook<std::intptr_t(const std::string&, const std::string&, const std::string&, int)>&
    shellOpenTestHook();
};
