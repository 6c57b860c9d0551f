#pragma once
// The facts of the window for many files that its list, its texts and its runs share: why a file
// is left out of a run, where the results go, and how the passwords are numbered.

#include <vector>

namespace dialogs {

// Why a file is not transformed by a run: the code it carries to the run (BatchFile::reason) and
// under which a summary counts it.
enum class LeftReason : int {
    NotEncoded = 1,   // decode: it is of a known kind as it stands
    EncodedAlready,   // encode: it is of no known kind as it stands
    FitsNone,         // decode: it looks encoded, and fits none of the passwords
    FitsSeveral,      // it looks right with more than one password: which one is not guessed
    TooShort,         // too short to judge by its bytes
    NotJudged,        // it could not be looked at, and of several passwords none is guessed
    CutOff,           // into a folder: an earlier run on it was cut off, so its bytes are not whole
    Hidden,           // a hidden or system file, which the dialogs leave alone
    UntickedByHand,   // the person unticked it
    ResultKept,       // into a folder: its result is there already, and the person kept it
};

// Where a run's results go: the files rewritten in place, or a new file each in a folder.
enum class ResultsGo { InPlace, IntoFolder };

// The numbers of the passwords a look or a run has, in their order: a password is named by the
// number of the box it was typed in, never by anything of its own.
using PasswordNumbers = std::vector<int>;

} // namespace dialogs
