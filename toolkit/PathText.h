#pragma once
// A file's name between the system and the windows. The system names a file by a path: bytes on
// Linux, which need not be valid text, and UTF-16 on Windows. The windows show text. A name given
// by the system (on the command line, in a drop) is kept as the path it is, and shown in the
// form text can take; only a name typed or chosen as text becomes a path from its text.

#include <QString>

#include <filesystem>
#include <vector>

class QUrl;

namespace toolkit {

// The name as the windows show it: its characters, with U+FFFD for each part of a Linux name that
// is not valid UTF-8.
QString displayName(const std::filesystem::path& path);

// Whether displayName(path) names the same file again: false for a Linux name that is not valid
// UTF-8, whose text would name another file (one called with U+FFFD, say).
bool shownExactly(const std::filesystem::path& path);

// A name as text (typed into a box, chosen in a file dialog) as a path. Throws
// std::runtime_error for a text that no path can hold (a lone UTF-16 surrogate on Linux).
std::filesystem::path pathFromText(const QString& text);

// The local file that `url` names (a file manager's drop), as the path of its bytes; empty when it
// names none.
std::filesystem::path localFilePath(const QUrl& url);

// The program's arguments after its name, as the system gave them, with the window toolkit's own
// options taken out: `argc` and `argv` as the application object left them (it takes its options
// out of them). On Windows the arguments are the wide command line's, which the application
// object keeps.
std::vector<std::filesystem::path> programArguments(int argc, char** argv);

} // namespace toolkit
