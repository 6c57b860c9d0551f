#include "cli/FileLooks.h"

#include "look/FileLook.h"

namespace cli {

namespace {

// Why a rewrite looks wrong, for a line that names the file first.
std::string doubtText(const look::Look& seen)
{
    switch (seen.doubt) {
    case look::Doubt::NotEncoded:
        return "does not look encoded: by its bytes it is a file of a known kind (" + seen.now.name.toStdString() +
               "), and decoding it would scramble it";
    case look::Doubt::PasswordMayBeWrong:
        return "is not a file of any known kind, and with this password it would not become one: the password "
               "may be wrong";
    case look::Doubt::RestDoesNotDecode:
        return "would start as a file of a known kind (" + seen.after.name.toStdString() +
               ") with this password, but the rest of it would not decode: the password is nearly right, as a "
               "typo makes it, and decoding with it would scramble the file further";
    case look::Doubt::MayBeEncodedAlready:
        return "is not a file of any known kind: it may be encoded already, and encoding it again would need "
               "both passwords, in turn, to undo";
    case look::Doubt::None:
        break;
    }
    return {};
}

} // namespace

FileLookWords lookAtFile(const std::filesystem::path& file, const std::string& password, Way way)
{
    const look::Look seen =
        look::lookBeforeRewrite(file, password, way == Way::Encode ? look::Direction::Encode : look::Direction::Decode);
    return {static_cast<int>(seen.doubt), doubtText(seen)};
}

} // namespace cli
