#pragma once
// The words every message builds on: a sentence with named placeholders and the one place that
// fills them, a path, a run's kind, a list of byte ranges.

#include "rewrite/Layout.h"
#include "rewrite/RunKind.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace messages {

// What stands in for "{name}" in a sentence.
struct Value {
    std::string_view name;
    std::string text;
};

// `sentence` with each "{name}" in it replaced by the text of the value of that name: every
// message is written as a whole sentence and filled here, so that each reads (and could be
// translated) on its own. Values the sentence does not name are left out; a placeholder with no
// value is a fault of the sentence, which a debug build stops at.
std::string fill(std::string_view sentence, const std::vector<Value>& values);

// A path as the messages show it: in UTF-8, as the system names it. A name that holds what could
// split a line or act on a terminal (a newline, another control character, a character that turns
// the direction of the text, a byte that is not UTF-8) is shown quoted as a shell's $'...' form,
// as GNU ls quotes it ('a'$'\n''b'), so that one name is always one piece of one line, and reads
// back as the same name in a POSIX shell.
std::string pathText(const std::filesystem::path& path);
// The one way a message quotes a path: in double quotes, in UTF-8 ("letter 2.doc"); a name that
// holds what pathText() shows escaped, in that escaped form.
std::string quoted(const std::filesystem::path& path);
// A path as a crash journal records it (UTF-8), as a path.
std::filesystem::path pathFromUtf8(const std::string& utf8);

// The forms in which a message names a run of some kind.
enum class RunForm {
    Done,         // the state it leaves the file in: "encoded", "decoded", "transformed"
    A,            // "an encode", "a decode", "a run"
    AnEarlier,    // "an earlier encode", "an earlier decode", "an earlier run"
    TheEarlier,   // "the earlier encode", "the earlier decode", "the earlier run"
};

// The one way a message names a run of `kind`.
std::string runName(rewrite::RunKind kind, RunForm form);

// Byte ranges as every message names them, the last byte of each range included:
// "bytes 10 to 19, 4096 to 4099".
std::string byteRanges(const std::vector<rewrite::ByteRange>& ranges);

} // namespace messages
