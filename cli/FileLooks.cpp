/*
 * Turns the look taken at one file under the given passwords into the command line's verdict:
 * lookAtFile asks look::fitOf for the fit, maps its kind one for one onto FileFit's kinds, and
 * words a reason that follows the file's name. The reason for a file that fits no password is
 * built from each password's own doubt, with the nearly right ones named by number. Fits and
 * CutOff get an empty reason.
 */
#include "cli/FileLooks.h"

#include "look/FileLook.h"
#include "rewrite/Unreachable.h"

namespace cli {

namespace {

// Why a decode with one password looks wrong, after the file's name.
std::string doubtText(const look::Look& seen)
{
    // Only two doubts have words of their own; every other doubt falls through to an empty text.
    switch (seen.doubt) {
    case look::Doubt::PasswordMayBeWrong:
        return "is not a file of any known kind, and with this password it would not become one: the password "
               "may be wrong";
    case look::Doubt::RestDoesNotDecode:
        return "would start as a file of a known kind (" + seen.after.name.toStdString() +
               ") with this password, but the rest of it would not decode: the password is nearly right, as a "
               "typo makes it, and decoding with it would scramble the file further";
    case look::Doubt::NotEncoded:
    case look::Doubt::MayBeEncodedAlready:
    case look::Doubt::None:
        break;
    }
    return {};
}

// "1", "1 and 3", "1, 2 and 4": passwords by their numbers.
std::string numbers(const std::vector<std::size_t>& which)
{
    std::string text;
    for (std::size_t i = 0; i < which.size(); ++i) {
        // Numbers are shown from one: which = {0, 2, 3} gives "1, 3 and 4", with " and " before
        // the last and ", " between the others.
        text += (i == 0 ? "" : i + 1 == which.size() ? " and " : ", ") + std::to_string(which[i] + 1);
    }
    return text;
}

// The passwords under which the look went as `doubt`.
std::vector<std::size_t> passwordsWith(const look::Fit& fit, look::Doubt doubt)
{
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < fit.looks.size(); ++i) {
        if (fit.looks[i].doubt == doubt) {
            which.push_back(i);
        }
    }
    return which;
}

std::string fitsNoneText(const look::Fit& fit)
{
    // With a single password, the reason is that password's own doubt, with no count of passwords.
    if (fit.looks.size() == 1) {
        return doubtText(fit.looks.front());
    }
    std::string text = "is not a file of any known kind, and fits none of the " + std::to_string(fit.looks.size()) +
                       " passwords";
    // Only the passwords whose rest would not decode are named. For example, nearly = {1} adds ":
    // password 2 is nearly right".
    const std::vector<std::size_t> nearly = passwordsWith(fit, look::Doubt::RestDoesNotDecode);
    if (!nearly.empty()) {
        text += nearly.size() == 1 ? ": password " + numbers(nearly) + " is nearly right, as a typo makes it"
                                   : ": passwords " + numbers(nearly) + " are nearly right, as a typo makes them";
    }
    return text;
}

FileFit::Kind kindOf(look::Fit::Kind kind)
{
    using K = look::Fit::Kind;
    switch (kind) {
    case K::Fits: return FileFit::Kind::Fits;
    case K::FitsNone: return FileFit::Kind::FitsNone;
    case K::FitsSeveral: return FileFit::Kind::FitsSeveral;
    case K::NotEncoded: return FileFit::Kind::NotEncoded;
    case K::EncodedAlready: return FileFit::Kind::EncodedAlready;
    case K::TooShort: return FileFit::Kind::TooShort;
    case K::CutOff: return FileFit::Kind::CutOff;
    case K::NotJudged: return FileFit::Kind::NotJudged;
    }
    // Reached only when kind holds a value outside the listed enumerators.
    rewrite::unreachable("every fit is mapped above");
}

std::string reasonOf(const look::Fit& fit)
{
    using K = look::Fit::Kind;
    switch (fit.kind) {
    case K::FitsNone: return fitsNoneText(fit);
    case K::FitsSeveral:
        // The passwords listed here are those whose look had no doubt.
        return "looks right under more than one password (" + numbers(passwordsWith(fit, look::Doubt::None)) +
               "): which one is not guessed";
    case K::NotEncoded:
        return "does not look encoded: by its bytes it is a file of a known kind (" + fit.now.name.toStdString() +
               "), and decoding it would scramble it";
    case K::EncodedAlready:
        return "is not a file of any known kind: it may be encoded already, and encoding it again would need "
               "both passwords, in turn, to undo";
    case K::TooShort:
        return "is too short to judge by its bytes (fewer than " + std::to_string(look::kShortestJudged) +
               "): nothing could tell a wrong password";
    case K::NotJudged: return "cannot be looked at now";
    case K::Fits:
    case K::CutOff: break;
    }
    return {};
}

} // namespace

FileFit lookAtFile(const std::filesystem::path& file, const std::vector<std::string>& passwords, Way way)
{
    // Any way but Way::Encode, Way::Unsaid included, is looked at as a decode.
    const look::Fit fit =
        look::fitOf(file, passwords, way == Way::Encode ? look::Direction::Encode : look::Direction::Decode);
    // The password index comes from the fit unchanged.
    return {.kind = kindOf(fit.kind), .password = fit.password, .reason = reasonOf(fit)};
}

} // namespace cli
