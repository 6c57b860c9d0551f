#include "cli/FileLooks.h"

#include "look/FileLook.h"

namespace cli {

FileLookWords lookAtFile(const std::filesystem::path& file, const std::string& password, Way way)
{
    const look::Look seen =
        look::lookBeforeRewrite(file, password, way == Way::Encode ? look::Direction::Encode : look::Direction::Decode);
    FileLookWords words;
    words.doubt = static_cast<int>(seen.doubt);
    if (seen.now.known) {
        words.kindNow = seen.now.name.toStdString();
    }
    return words;
}

std::string doubtText(const FileLookWords& look, Way way)
{
    switch (static_cast<look::Doubt>(look.doubt)) {
    case look::Doubt::NotEncoded:
        return "does not look encoded: by its bytes it is a file of a known kind (" + look.kindNow +
               "), and decoding it would scramble it";
    case look::Doubt::PasswordMayBeWrong:
        return "is not a file of any known kind, and with this password it would not become one: the password "
               "may be wrong";
    case look::Doubt::MayBeEncodedAlready:
        return "is not a file of any known kind: it may be encoded already, and encoding it again would need "
               "both passwords, in turn, to undo";
    case look::Doubt::None:
        break;
    }
    (void)way;
    return {};
}

} // namespace cli
