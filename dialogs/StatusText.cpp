/*
 * Builds the texts the transform dialogs and the many-files window show: status lines, questions,
 * row states and run summaries. Most are translated in the "TransformDialog" context; a few fixed
 * texts are returned as literals. A failure arrives as a rewrite error or as an exception and is
 * turned, by its cause and by the state of the file, into a StatusLine. Its shortenable part (a
 * file name, a place or byte ranges) is what fitLine shortens first. Text from the system or from
 * the messages layer goes through oneLine first, and journal advice comes from windowAdvice. No
 * state is kept between calls.
 */
#include "dialogs/StatusText.h"

#include "dialogs/StatusLabel.h"
#include "look/FileLook.h"
#include "messages/BatchMessages.h"
#include "messages/Words.h"
#include "platform/FileAccess.h"
#include "platform/StateFolder.h"
#include "rewrite/Unreachable.h"
#include "toolkit/PathText.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QStringList>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace dialogs {

namespace {

// A file's name (as shown, in the system's separators) split into its last part and the folder
// before it; no folder for a name that has none.
struct NameAndFolder {
    // The part after the last separator, or the whole name as given when there is no folder.
    QString name;
    QString folder;
};

// The name is converted to '/' so that the last separator can be found whichever kind was shown.
// For example, "C:\docs\a.txt" becomes "C:/docs/a.txt"; the slash is at 7, so the name is "a.txt"
// and the folder is "C:/docs", given back as "C:\docs".
NameAndFolder nameAndFolder(const QString& fileName)
{
    const QString path = QDir::fromNativeSeparators(fileName);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // With no slash, or a name that ends in one (as "docs/" does), the name is returned untouched
    // with no folder, so the name part is never empty.
    if (slash < 0 || slash + 1 == path.size()) {
        return {fileName, {}};
    }
    // A slash at 0 would give an empty left part, which reads as no folder; "/" keeps the root. So
    // "/a" gives "a" in "/".
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    return {path.mid(slash + 1), QDir::toNativeSeparators(folder)};
}

QString tr(const char* text)
{
    // Every text in this file is looked up under this one context, whichever window shows it.
    return QCoreApplication::translate("TransformDialog", text);
}

QString doneWord(DialogMode mode)
{
    // Any mode but Encode is worded as a decode.
    return QString::fromStdString(messages::runName(
        mode == DialogMode::Encode ? rewrite::RunKind::Encode : rewrite::RunKind::Decode, messages::RunForm::Done));
}

// Reasons from the system are one line: they never break the label.
QString oneLine(QString text)
{
    // Each '\r' and each '\n' becomes a space, so "\r\n" becomes two spaces; nothing is trimmed.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The dialog whose runs are of `kind`; none for brindlemox-cli's, which do not say which way
// they go.
std::optional<DialogMode> dialogOf(rewrite::RunKind kind)
{
    switch (kind) {
    case rewrite::RunKind::Encode:
        return DialogMode::Encode;
    case rewrite::RunKind::Decode:
        return DialogMode::Decode;
    case rewrite::RunKind::Transform:
        // Transform names no direction, so it falls to nullopt, as does any value with no case.
        break;
    }
    return std::nullopt;
}

} // namespace

// Returns five sentences, in the order messages::JournalAdvice takes them, each with its
// placeholders filled from `values`. The state folder is looked up on every call.
messages::JournalAdvice windowAdvice()
{
    // What to run, and where the journals are kept, when the system says.
    std::vector<messages::Value> values{
        {"forget", "brindlemox-cli --forget-interrupted"},
        {"resume", "brindlemox-cli --resume-from-journal"},
        {"list", "brindlemox-cli --list-interrupted"},
    };
    try {
        // Only platform::FileError is caught. Any other exception from stateFolder or pathText
        // leaves this function.
        values.push_back({"folder", messages::pathText(platform::stateFolder())});
    } catch (const platform::FileError&) {
        // With no folder known, the same five sentences come back without their "(kept in
        // {folder})" parts, so no {folder} is left unfilled.
        return {
            messages::fill("to clear that journal, run {forget} with the file's name in a terminal", values),
            messages::fill("clear the journal by running {forget} with the file's name in a terminal", values),
            messages::fill("running {resume} with the file's name in a terminal finishes that run", values),
            messages::fill("to clear it, run {forget} with the file's name in a terminal", values),
            messages::fill("{list}, run in a terminal, lists it", values),
        };
    }
    return {
        messages::fill("to clear that journal (kept in {folder}), run {forget} with the file's name in a terminal",
                       values),
        messages::fill("clear the journal by running {forget} with the file's name in a terminal", values),
        messages::fill("running {resume} with the file's name in a terminal finishes that run", values),
        messages::fill("to clear it (kept in {folder}), run {forget} with the file's name in a terminal", values),
        messages::fill("{list}, run in a terminal, lists it (kept in {folder})", values),
    };
}

QString noticeText(const rewrite::Notice& notice)
{
    // The advice is passed so that a notice about a journal can say what to run.
    return QString::fromStdString(messages::noticeText(notice, windowAdvice()));
}

// Gives a generic line when there is no earlier run, or when it was a Transform run, which names
// no direction. Otherwise it says how far the earlier run got; for example, an earlier Decode
// gives "left it partly <Decode's done word>".
QString earlierRunRefusal(std::optional<rewrite::RunKind> earlierRun)
{
    const std::optional<DialogMode> earlierMode = earlierRun ? dialogOf(*earlierRun) : std::nullopt;
    if (!earlierMode) {
        return tr("File not touched: an earlier run was cut off part way; only that run's password can finish it");
    }
    return tr("File not touched: a cut-off earlier run left it partly %1; only that run's password can finish it")
        .arg(doneWord(*earlierMode));
}

QString earlierRunFinished(rewrite::RunKind earlier, DialogMode mode)
{
    // The button word is an uppercase literal that translation does not change; `asked` is the
    // translated verb.
    const QString button = mode == DialogMode::Encode ? QStringLiteral("ENCODE") : QStringLiteral("DECODE");
    const QString asked = mode == DialogMode::Encode ? tr("encode") : tr("decode");
    // There are three cases. An earlier run with no direction can only be finished as it would
    // have ended. One in this dialog's direction leaves nothing to do. One in the other direction
    // names what the file is now; for example, an earlier Decode in the Encode dialog says the
    // file is decoded and asks for ENCODE again.
    const std::optional<DialogMode> earlierMode = dialogOf(earlier);
    if (!earlierMode) {
        return tr("The earlier run was finished as it would have ended; press %1 again to %2 it").arg(button, asked);
    }
    if (*earlierMode == mode) {
        // What was asked is what the file now is: another run would undo it.
        return tr("The earlier run was finished: the file is %1; nothing more was done").arg(doneWord(mode));
    }
    return tr("The earlier run was finished: the file is %1; press %2 again to %3 it")
        .arg(doneWord(*earlierMode), button, asked);
}

QString earlierRunHadEnded(rewrite::RunKind earlier, DialogMode mode)
{
    const QString theEarlier = QString::fromStdString(messages::runName(earlier, messages::RunForm::TheEarlier));
    // dialogOf gives nullopt for Transform, which never equals a mode, so such a run takes the
    // second line.
    if (dialogOf(earlier) == mode) {
        // The same way twice: with the same password, that is back to where it was.
        return tr("File %1 again: %2 had already ended").arg(doneWord(mode), theEarlier);
    }
    return tr("File %1: %2 had already ended").arg(doneWord(mode), theEarlier);
}

// The order of the checks decides the words. First come Windows' guards, but only on a file left
// unchanged with no earlier run. Then comes the refusal for an earlier run with another password,
// then a journal refusal that touched nothing, then the file's state. The shortenable part is set
// only for the two states with lost ranges.
StatusLine failureStatus(const rewrite::FileTransformError& error, DialogMode mode)
{
    using Cause = rewrite::FileTransformError::Cause;
    using State = rewrite::FileTransformError::FileState;
    const QString done = doneWord(mode);
    // The advice goes into the reason, so a reason that concerns a journal carries what to run.
    const QString reason = oneLine(QString::fromStdString(messages::reason(error, windowAdvice())));
    const QString lost = QString::fromStdString(messages::byteRanges(error.lostRanges()));

    // Windows' own guards: what refused, and what the person can do about it.
    using Detail = rewrite::FileTransformError::Detail;
    // A guard on a file that an earlier run touched, or left in another state, falls through to
    // the lines below.
    if (error.fileState() == State::Unchanged && !error.earlierRun()) {
        if (error.detail() == Detail::Guarded) {
            return {tr("File unchanged: Windows refused to let Brindlemox change it, although it is not read-only. "
                       "Controlled folder access is a likely cause: to allow Brindlemox, open Windows Security > "
                       "Virus & threat protection > Ransomware protection > Allow an app through Controlled folder "
                       "access, and add brindlemox.exe"),
                    {}};
        }
        if (error.detail() == Detail::OpenElsewhere) {
            return {tr("File unchanged: another program has it open (or another run of Brindlemox is changing it) "
                       "and lets no one else change it meanwhile; close it there, then try again"),
                    {}};
        }
    }

    // A cut-off earlier run: this one touched nothing.
    if (error.cause() == Cause::EarlierRunOtherPassword) {
        return {earlierRunRefusal(error.earlierRun()), {}};
    }
    using Kind = rewrite::journal::Verdict::Kind;
    const auto verdict = error.verdict();
    // A Stale or ChangedNothing verdict is worded as "not touched", with no kept text: the run
    // wrote nothing.
    if (error.cause() == Cause::JournalRefused && verdict &&
        (verdict->kind == Kind::Stale || verdict->kind == Kind::ChangedNothing)) {
        return {tr("File not touched: it %1").arg(reason), {}};
    }
    // A put-back cut short keeps its journal: the same password finishes it, as the line says.
    const QString kept = oneLine(QString::fromStdString(messages::keptForPutBack(error, windowAdvice())));
    switch (error.fileState()) {
    case State::Unchanged:
        return {tr("File unchanged: it %1").arg(reason) + kept, {}};
    case State::PartlyTransformed:
        // The .arg calls are chained so that each fills the lowest placeholder left. With done
        // "encoded" and 4096 bytes, this gives "File partly encoded (first 4096 bytes): it …".
        return {tr("File partly %1 (first %2 bytes): it %3").arg(done).arg(error.transformedUpTo()).arg(reason) + kept,
                {}};
    case State::Unknown:
        return {tr("File may be partly %1: it %2").arg(done, reason) + kept, {}};
    case State::TransformedExceptLost:
        // The ranges are also the shortenable part, so a long list is shortened in its middle
        // before the end of the line is cut.
        return {tr("File %1 except %2, which a crash of an earlier run tore: they are lost").arg(done, lost), lost};
    case State::UnchangedExceptLost:
        return {tr("File unchanged except %1, which a crash of an earlier run tore: they are lost").arg(lost), lost};
    }
    // Reached only by a state value that no case above covers.
    rewrite::unreachable("a file state of no kind");
}

StatusLine failureStatus(const std::exception_ptr& failure, DialogMode mode)
{
    try {
        // The exception is rethrown so that it can be sorted by its type. The catch clauses go
        // from the most specific to std::exception, and the specific ones must stay first.
        std::rethrow_exception(failure);
    } catch (const rewrite::FileTransformError& e) {
        return failureStatus(e, mode);
    } catch (const rewrite::TransformIntoError& e) {
        return saveFailureStatus(e, mode);
    } catch (const std::invalid_argument&) {
        // Nothing is opened before the arguments are checked.
        return {tr("File unchanged: the password cannot be used"), {}};
    } catch (const std::exception& e) {
        // what() is kept, flattened to one line, since it is the only reason known.
        return {tr("File may be partly %1: %2").arg(doneWord(mode), oneLine(QString::fromStdString(e.what()))), {}};
    } catch (...) {
    }
    // An exception of no std type has no reason to give, so only the mode is worded.
    return {tr("File may be partly %1").arg(doneWord(mode)), {}};
}

StatusLine engineNotice(const QString& notice, const QString& fileName)
{
    const QString line = oneLine(notice);
    // The file name is shortenable only when the line holds it; otherwise only the end of the line
    // can be cut.
    return {line, line.contains(fileName) ? fileName : QString()};
}

// ---- The dialogs' fixed texts ----------------------------------------------------------------

QString browseTitle()
{
    // This fixed text is a literal, not a tr text, so translation leaves it as it is, like the
    // three below.
    return QStringLiteral("Select a file to Encode    Halvern 97 Pro");
}

QString shortPasswordStatus()
{
    return QStringLiteral("You have a 3 Char password");
}

QString fileNameRequiredStatus()
{
    return QStringLiteral("File Name is required.");
}

QString fileDoesNotExistStatus()
{
    return QStringLiteral("This file does not exist.");
}

// An ordinary file gives an empty text, as does a value outside the enum.
QString entryRefusedStatus(platform::EntryKind kind)
{
    using platform::EntryKind;
    switch (kind) {
    case EntryKind::OrdinaryFile:
        break;
    case EntryKind::Nothing:
        return fileDoesNotExistStatus();
    case EntryKind::Folder:
        return tr("Nothing done: this is a folder, not a file; name a file in it");
    case EntryKind::Hidden:
        return tr("File unchanged: it is a hidden file, and the dialogs change only visible files");
    case EntryKind::System:
        return tr("File unchanged: it is a system file, and the dialogs change only ordinary files");
    case EntryKind::Special:
        return tr("Nothing done: this is a device, a pipe or a socket, not an ordinary file");
    case EntryKind::Unknown:
        // Unknown means the entry could not be checked; it is worded as a question about reading
        // the folder.
        return tr("Nothing done: whether this file exists cannot be checked (can its folder be read?)");
    }
    return {};
}

StatusLine unusableNameStatus()
{
    return {tr("File unchanged: its name holds a character that cannot be used"), {}};
}

QString refusedCharacterStatus()
{
    return tr("Password unchanged: what was typed or pasted holds a character that cannot be used");
}

QString writingFileStatus()
{
    return QStringLiteral("Writting file Please WAIT......");
}

// For example, 42 and "1.5 MiB" give the writing text followed by " 42% of 1.5 MiB".
QString writingProgressStatus(int percent, const QString& size)
{
    return tr("%1 %2% of %3").arg(writingFileStatus()).arg(percent).arg(size);
}

// The notice's shortenable part is kept, so its file name is shortened before the progress suffix
// at the end is cut.
StatusLine noticeProgressStatus(const StatusLine& notice, int percent, const QString& size)
{
    return {tr("%1 (%2% of %3)").arg(notice.text).arg(percent).arg(size), notice.shortenable};
}

// The spoken form names the file and its folder apart. It stays empty when the name has no folder,
// where there is nothing to say beyond the line itself.
StatusLine fileWrittenStatus(const QString& fileName)
{
    const NameAndFolder file = nameAndFolder(fileName);
    return {.text = QStringLiteral("File Written to ") + fileName,
            .shortenable = fileName,
            .spoken = file.folder.isEmpty() ? QString()
                                            : tr("File Written to %1, in the folder %2").arg(file.name, file.folder)};
}

QString passwordsDifferStatus()
{
    return tr("File unchanged: the password typed again was not the same");
}

// The caption is trimmed before it is joined. "C:\docs\a.txt" with caption "Encoder " gives
// "Encoder, for a.txt, in the folder C:\docs"; a name with no folder drops the folder part.
QString windowNameForFile(const QString& caption, const QString& fileName)
{
    const NameAndFolder file = nameAndFolder(fileName);
    return file.folder.isEmpty() ? tr("%1, for %2").arg(caption.trimmed(), file.name)
                                 : tr("%1, for %2, in the folder %3").arg(caption.trimmed(), file.name, file.folder);
}

QString doubtQuestion(Doubt doubt, DialogMode mode, const QString& fileName, const QString& kind)
{
    // The name is wrapped in curly quotes here; cannotRewriteQuestion uses straight ones.
    const QString name = QStringLiteral("\u201C%1\u201D").arg(fileName);
    // `kind` is used only for NotEncoded and RestDoesNotDecode. None, and any value without a
    // case, gives the plain question for the mode.
    switch (doubt) {
    case Doubt::NotEncoded:
        return tr("%1 does not look encoded: by its bytes it is a file of a known kind (%2). Decoding it would "
                  "scramble it.\n\nDecode it anyway?")
            .arg(name, kind);
    case Doubt::PasswordMayBeWrong:
        return tr("%1 is not a file of any known kind, and with this password it would not become one. The "
                  "password may be wrong: decoding with a wrong password scrambles the file further, and only "
                  "that same wrong password can undo it.\n\nDecode it anyway?")
            .arg(name);
    case Doubt::RestDoesNotDecode:
        return tr("With this password %1 would start as a file of a known kind (%2), but the rest of it would "
                  "not decode: the password is nearly right, which is what a typo does (a character changed, "
                  "dropped, doubled or swapped). Decoding with it would scramble the file further, and only "
                  "that same password could undo it.\n\nDecode it anyway?")
            .arg(name, kind);
    case Doubt::MayBeEncodedAlready:
        return tr("%1 is not a file of any known kind: it may be encoded already. Encoding it again would need "
                  "both passwords, in turn, to undo.\n\nEncode it anyway?")
            .arg(name);
    case Doubt::None:
        break;
    }
    return mode == DialogMode::Encode ? tr("Encode %1?").arg(name) : tr("Decode %1?").arg(name);
}

QString cannotRewriteQuestion(DialogMode mode, const QString& fileName, const std::string& why)
{
    // `why` is matched against two exact strings. Any other text, empty included, is worded as no
    // right to write. cannotWriteShort maps the same way in fewer words.
    const QString reason = why == "read-only file system" ? tr("it is on a medium that cannot be written (a CD, a "
                                                               "DVD or a read-only drive or share)")
                           : why == "read-only attribute" ? tr("it is marked read-only")
                                                          : tr("you may not write to it");
    return (mode == DialogMode::Encode
                ? tr("\"%1\" cannot be encoded in place: %2.\n\nSave the encoded file elsewhere, and leave this "
                     "one as it is?")
                : tr("\"%1\" cannot be decoded in place: %2.\n\nSave the decoded file elsewhere, and leave this "
                     "one as it is?"))
        .arg(fileName, reason);
}

QString saveResultTitle(DialogMode mode)
{
    return mode == DialogMode::Encode ? tr("Save the encoded file as") : tr("Save the decoded file as");
}

QString notSavedStatus(DialogMode mode)
{
    return mode == DialogMode::Encode ? tr("File unchanged: it cannot be encoded in place, and nothing was saved")
                                      : tr("File unchanged: it cannot be decoded in place, and nothing was saved");
}

// `mode` takes no part in the words. A non-empty `outputShown`, such as a row's place below the
// results' folder, replaces the error's own output name.
StatusLine saveFailureStatus(const rewrite::TransformIntoError& error, DialogMode /*mode*/, const QString& outputShown)
{
    using Cause = rewrite::TransformIntoError::Cause;
    const QString output = outputShown.isEmpty() ? toolkit::displayName(error.outputName()) : outputShown;
    const QString system = oneLine(QString::fromStdString(error.systemReason()));
    // An empty system reason adds nothing, so the line never ends in "()".
    const QString because = system.isEmpty() ? QString() : QStringLiteral(" (") + system + QStringLiteral(")");
    switch (error.cause()) {
    case Cause::Source: {
        // A Source cause is read from the peek error it holds, which tells why the source could
        // not be read.
        const rewrite::PeekError& source = *error.source();
        using PeekCause = rewrite::PeekError::Cause;
        const QString sourceReason = oneLine(QString::fromStdString(source.systemReason()));
        switch (source.cause()) {
        case PeekCause::InUse:
            return {tr("File unchanged, nothing saved: a run on it is in progress"), {}};
        case PeekCause::Journal:
            return {tr("File unchanged, nothing saved: an earlier run on it was cut off; finish that run first"), {}};
        case PeekCause::Replaced:
            return {tr("File unchanged, nothing saved: another file was put in its place meanwhile"), {}};
        case PeekCause::Resized:
            return {tr("File unchanged, nothing saved: another program changed its length meanwhile"), {}};
        case PeekCause::Open:
        // Open and Read share the generic line below, which gives the system's reason.
        case PeekCause::Read:
            break;
        }
        return {tr("File unchanged, nothing saved: it cannot be read (%1)").arg(sourceReason), {}};
    }
    case Cause::OutputExists:
        // An output that is a regular file is said to exist already. Anything else in its place is
        // said never to be replaced.
        return {error.taken() == rewrite::TransformIntoError::Taken::RegularFile
                    ? tr("File unchanged, nothing saved: %1 exists already").arg(output)
                    : tr("File unchanged, nothing saved: %1 is no regular file, and is never replaced").arg(output),
                output};
    case Cause::OutputIsSource:
        return {tr("File unchanged, nothing saved: %1 is the file itself").arg(output), output};
    case Cause::OutputInUse:
        return {tr("File unchanged, nothing saved: another run is writing %1").arg(output), output};
    case Cause::Create:
        return {tr("File unchanged, nothing saved: %1 cannot be made%2").arg(output, because), output};
    case Cause::Write:
    case Cause::Flush:
    case Cause::Rename:
        return {tr("File unchanged, nothing saved: %1 could not be written%2").arg(output, because), output};
    case Cause::FolderFlush:
        return {tr("File unchanged; %1 is saved, but its folder could not be flushed%2").arg(output, because), output};
    case Cause::Stopped:
        return {tr("File unchanged: stopped, and nothing was saved"), {}};
    }
    // Reached only by a cause value that no case covers.
    return {tr("File unchanged, nothing saved"), {}};
}

QString notRewrittenStatus(DialogMode mode)
{
    return mode == DialogMode::Encode ? tr("File unchanged: you chose not to encode it")
                                      : tr("File unchanged: you chose not to decode it");
}

QString waitPrompt(DialogMode mode)
{
    return mode == DialogMode::Encode ? QStringLiteral("Please wait for Encoder to Finish Write to file")
                                      : QStringLiteral("Please wait for Decoder to Finish Write to file");
}

QString waitTitle(DialogMode mode)
{
    return mode == DialogMode::Encode ? QStringLiteral("Encoder") : QStringLiteral("Decoder");
}

// ---- The window for many files ---------------------------------------------------------------

namespace {

// "1", "1 and 3", "1, 2 and 4": passwords by their numbers.
QString numbersText(const std::vector<int>& numbers)
{
    QString text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // For example, [1, 2, 4]: index 0 adds "1", index 1 adds ", 2", and the last adds the
        // translated " and " with "4". Two numbers give "1 and 3", and no numbers give an empty
        // text.
        const QString separator = i == 0 ? QString() : i + 1 == numbers.size() ? tr(" and ") : QStringLiteral(", ");
        text += separator + QString::number(numbers[i]);
    }
    return text;
}

// The numbers of the passwords under which the looks of `fit` went as `doubt`.
std::vector<int> numbersWith(const look::Fit& fit, const PasswordNumbers& numbers, Doubt doubt)
{
    std::vector<int> which;
    // The walk goes only as far as both lists go, so a look with no password number is skipped.
    for (std::size_t i = 0; i < fit.looks.size() && i < numbers.size(); ++i) {
        if (fit.looks[i].doubt == doubt) {
            which.push_back(numbers[i]);
        }
    }
    return which;
}

// The number of the password at `index` of a look's passwords.
int numberAt(const PasswordNumbers& numbers, std::size_t index)
{
    // When `numbers` is short, the number falls back to the 1-based index; index 2 gives password
    // 3.
    return index < numbers.size() ? numbers[index] : static_cast<int>(index) + 1;
}

QString buttonOf(DialogMode mode)
{
    return mode == DialogMode::Encode ? QStringLiteral("ENCODE") : QStringLiteral("DECODE");
}

// Why a file cannot be rewritten in place, in a few words.
QString cannotWriteShort(const std::string& why)
{
    // These are the same three cases as cannotRewriteQuestion, in fewer words.
    return why == "read-only file system" ? tr("it is on a read-only medium")
           : why == "read-only attribute" ? tr("it is marked read-only")
                                          : tr("you may not write to it");
}

QString fitsNoneStatus(const look::Fit& fit, DialogMode mode, const PasswordNumbers& numbers)
{
    // With one look, its own doubt is worded. For RestDoesNotDecode, the kind is what its start
    // would decode to; otherwise it is what the file is now.
    if (fit.looks.size() == 1) {
        const look::Look& seen = fit.looks.front();
        return rowDoubtStatus(seen.doubt, mode, seen.doubt == Doubt::RestDoesNotDecode ? seen.after.name : fit.now.name);
    }
    // With several looks, the passwords that came near are named. For example, with three looks
    // where only the second has RestDoesNotDecode, the line says the file fits none of the 3
    // passwords and that password 2 is nearly right.
    const std::vector<int> nearly = numbersWith(fit, numbers, Doubt::RestDoesNotDecode);
    const QString none = tr("Not ticked: it looks encoded, but fits none of the %1 passwords").arg(fit.looks.size());
    if (nearly.empty()) {
        return none;
    }
    return nearly.size() == 1
               ? tr("%1; password %2 is nearly right, as a typo makes it, and would scramble it further")
                     .arg(none, numbersText(nearly))
               : tr("%1; passwords %2 are nearly right, as a typo makes them, and would scramble it further")
                     .arg(none, numbersText(nearly));
}

} // namespace

// Every doubt text starts with "Not ticked:", which rowSpokenText checks for. None gives the
// looks-right line for the mode.
QString rowDoubtStatus(Doubt doubt, DialogMode mode, const QString& kind)
{
    switch (doubt) {
    case Doubt::NotEncoded:
        return tr("Not ticked: it does not look encoded (%1); decoding would scramble it").arg(kind);
    case Doubt::PasswordMayBeWrong:
        return tr("Not ticked: with this password it would still be of no known kind; the password may be wrong");
    case Doubt::MayBeEncodedAlready:
        return tr("Not ticked: it is of no known kind; it may be encoded already");
    case Doubt::RestDoesNotDecode:
        return tr("Not ticked: the password is nearly right, as a typo makes it: its start would decode (%1) but "
                  "the rest would not, and decoding would scramble it further")
            .arg(kind);
    case Doubt::None:
        break;
    }
    return mode == DialogMode::Encode ? tr("Looks right to encode") : tr("Looks right to decode");
}

QString rowFitStatus(const look::Fit& fit, DialogMode mode, const PasswordNumbers& numbers, ResultsGo where)
{
    using Kind = look::Fit::Kind;
    switch (fit.kind) {
    case Kind::Fits:
        // A decode with several passwords names the one that fits, through numberAt; otherwise the
        // plain looks-right line is used.
        if (mode == DialogMode::Decode && numbers.size() > 1) {
            return tr("Looks right to decode with password %1").arg(numberAt(numbers, fit.password));
        }
        return rowDoubtStatus(Doubt::None, mode, {});
    case Kind::FitsNone:
        return fitsNoneStatus(fit, mode, numbers);
    case Kind::FitsSeveral:
        // Only the passwords under which the file looked right, with no doubt, are listed.
        return tr("Not ticked: it looks right with passwords %1; which one is meant is not guessed")
            .arg(numbersText(numbersWith(fit, numbers, Doubt::None)));
    case Kind::NotEncoded:
        return rowDoubtStatus(Doubt::NotEncoded, mode, fit.now.name);
    case Kind::EncodedAlready:
        return rowDoubtStatus(Doubt::MayBeEncodedAlready, mode, {});
    case Kind::TooShort:
        return tr("Not ticked: too short to be judged by its bytes (fewer than %1), so a wrong password could not "
                  "be told")
            .arg(look::kShortestJudged);
    // In place, the button finishes a cut-off run. Into a folder, the bytes are not whole, so the
    // row stays unticked.
    case Kind::CutOff:
        return where == ResultsGo::InPlace
                   ? tr("An earlier run was cut off; %1 finishes it").arg(buttonOf(mode))
                   : tr("Not ticked: an earlier run on it was cut off part way, so its bytes are not whole; that run "
                        "must be finished in place first");
    case Kind::NotJudged:
        // With several passwords, the failed look leaves the choice of password open; with one,
        // the run itself reports the cause.
        return numbers.size() > 1
                   ? tr("Not ticked: it cannot be looked at now, so which password fits cannot be told")
                   : tr("Cannot be looked at now (in use, or unreadable); the run will say what is the matter");
    }
    // Reached only by a kind value that no case covers.
    rewrite::unreachable("every verdict is worded above");
}

QString rowAfterText(const look::Fit& fit, const PasswordNumbers& numbers)
{
    using Kind = look::Fit::Kind;
    switch (fit.kind) {
    case Kind::Fits: {
        // at() checks fit.password against the looks. The password is named only when there were
        // several looks.
        const look::Look& seen = fit.looks.at(fit.password);
        return fit.looks.size() > 1 ? tr("password %1: %2").arg(numberAt(numbers, fit.password)).arg(rowKindText(seen.after))
                                    : rowKindText(seen.after);
    }
    case Kind::FitsNone:
        if (fit.looks.size() == 1) {
            const look::Look& seen = fit.looks.front();
            // A near-miss shows only what the start would become.
            return seen.doubt == Doubt::RestDoesNotDecode ? tr("%1 at its start only").arg(seen.after.name)
                                                          : rowKindText(seen.after);
        }
        return tr("none of them");
    case Kind::FitsSeveral:
        return tr("passwords %1").arg(numbersText(numbersWith(fit, numbers, Doubt::None)));
    case Kind::NotEncoded:
    case Kind::EncodedAlready:
        // With several looks, NotEncoded and EncodedAlready show nothing after.
        return fit.looks.size() == 1 ? rowKindText(fit.looks.front().after) : QString();
    case Kind::TooShort:
    case Kind::CutOff:
    case Kind::NotJudged:
        break;
    }
    return {};
}

QString rowCannotRewriteInPlaceStatus(const QString& verdict, const std::string& why)
{
    return tr("%1; but %2, so the run asks for a folder for the results").arg(verdict, cannotWriteShort(why));
}

QString rowWaitsForPasswordStatus()
{
    return tr("Type the password to see what it would become");
}

QString rowHiddenStatus()
{
    return tr("Not ticked: a hidden or system file, which the dialogs leave alone; tick it to include it");
}

QString rowBeingLookedAtStatus()
{
    return tr("Being looked at...");
}

QString rowTickedByHandStatus(const QString& doubt)
{
    return tr("Ticked by hand. %1").arg(doubt);
}

QString rowUntickedByHandStatus()
{
    return tr("Not ticked by hand");
}

QString rowKindText(const look::FileKind& kind)
{
    return kind.known ? kind.name : tr("no known kind");
}

QString rowSizeText(std::uint64_t bytes)
{
    // IEC units with one decimal, in the current locale. The size is cast to qint64 for Qt.
    return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeIecFormat);
}

QString widestRowSizeText()
{
    // Below each unit's next, a size has at most four digits before the point ("1,023.9 KiB").
    QString widest;
    int widestDigits = 0;
    // The loop covers six units, from 1 to 2^50 (bytes up to PiB), and stops when `unit` reaches
    // 2^60. Each value sits just below the next unit. For 1024, 1023·1024 + 102·9 = 1,048,470
    // bytes, about 1023.9 KiB, under 1 MiB.
    for (std::uint64_t unit = 1; unit <= (std::uint64_t{1} << 50); unit <<= 10) {
        const QString text = rowSizeText(unit * 1023 + unit / 10 * 9);
        // The comparison is strict, so among texts of equal length the first, smallest unit is
        // kept. The result is the longest in characters.
        if (text.size() > widestDigits) {
            widest = text;
            widestDigits = static_cast<int>(text.size());
        }
    }
    // Every digit as wide as the widest of them.
    for (QChar& c : widest) {
        if (c.isDigit()) {
            // Only digits change, so the separators, the point and the unit stay as the locale
            // writes them.
            c = QLatin1Char('8');
        }
    }
    return widest;
}

// The check uses the translated "Not ticked:", so it matches the translated row states that begin
// with it.
QString rowSpokenText(const QString& name, bool ticked, const QString& state)
{
    // A state that says why the row is not ticked says that it is not, first.
    if (!ticked && state.startsWith(tr("Not ticked:"))) {
        // For example, "a.txt" with "Not ticked: too short …" gives "a.txt: Not ticked: too short
        // …", with no second "not ticked". A ticked row gives "a.txt, ticked: Looks right to
        // encode".
        return tr("%1: %2").arg(name, state);
    }
    return tr("%1, %2: %3").arg(name, ticked ? tr("ticked") : tr("not ticked"), state);
}

QString passwordRefusedStatus(const QString& why)
{
    return tr("Nothing done: %1").arg(why);
}

QString lookingBeforeRunStatus()
{
    return tr("Looking at the files before the run...");
}

QString notAFolderReason()
{
    return tr("not a folder");
}

QString noSuchFolderReason()
{
    return tr("it does not exist");
}

QString resultsFolderTitle()
{
    return tr("Choose the folder for the results");
}

QString rowInHandStatus(DialogMode mode)
{
    return mode == DialogMode::Encode ? tr("Encoding...") : tr("Decoding...");
}

QString rowNotTickedStatus()
{
    return tr("File not touched: it was not ticked");
}

QString rowNotReachedStatus()
{
    return tr("File not touched: the run was stopped before it");
}

QString rowLeftStatus(const rewrite::batch::Found& found)
{
    // The empty second argument goes to messages::leftReason; the reason is flattened to one line.
    return tr("Not touched: %1").arg(oneLine(QString::fromStdString(messages::leftReason(found, {}))));
}

QString nothingToDoStatus()
{
    return tr("Nothing to do: no file that can be rewritten was named (the rows say why)");
}

QString stoppingStatus()
{
    return tr("Stopping: the file in hand is being put back; no further file will be touched");
}

namespace {

// "1 file", "3 files".
QString fileCount(std::size_t count)
{
    return count == 1 ? tr("1 file") : tr("%1 files").arg(count);
}

// A path below the results' folder, as a row names a result.
QString placeText(const std::filesystem::path& place)
{
    // The path goes through UTF-16, so names outside ASCII come through whole.
    return QDir::toNativeSeparators(QString::fromStdU16String(place.u16string()));
}

// "(password 1: 29, password 2: 15)": how many each password did; empty with one password.
QString byPasswordText(const rewrite::batch::Tally& tally, const PasswordNumbers& numbers)
{
    // Returns nothing with fewer than two password numbers, or with no counts. The keys are
    // indexes into `numbers`, read through numberAt.
    if (numbers.size() < 2 || tally.byPassword.empty()) {
        return {};
    }
    QStringList parts;
    // The map's key order gives the order of the parts.
    for (const auto& [password, n] : tally.byPassword) {
        parts << tr("password %1: %2").arg(numberAt(numbers, password)).arg(n);
    }
    return QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// "(16 not encoded, 2 unticked by hand)": counts by why, as the window's runs leave files.
QString reasonsText(const std::map<int, std::size_t>& reasons, std::size_t passwords)
{
    QStringList parts;
    for (const auto& [reason, n] : reasons) {
        // The int keys are cast back to LeftReason, and the map gives them in ascending order of
        // value.
        parts << tr("%1 %2").arg(n).arg(leftReasonShort(static_cast<LeftReason>(reason), passwords));
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The first part of a summary: the files done, and after a stop what was in hand and not reached.
QString doneText(const rewrite::batch::Tally& tally, DialogMode mode, const QString& folder, const PasswordNumbers& numbers)
{
    const QString where = QDir::toNativeSeparators(folder);
    // An empty folder means the files were rewritten in place; otherwise "into" names the folder.
    const QString done = (folder.isEmpty() ? tr("%1 %2").arg(fileCount(tally.transformed), doneWord(mode))
                                           : tr("%1 %2 into %3").arg(fileCount(tally.transformed), doneWord(mode), where)) +
                         byPasswordText(tally, numbers);
    if (!tally.stopped()) {
        return tr("Done: %1").arg(done);
    }
    if (tally.inHand.empty()) {
        // With nothing in hand at the stop, only the count not reached is added.
        return tr("Stopped: %1; %2 not reached, not touched").arg(done).arg(tally.notReached);
    }
    // Only the first file in hand is named, by its last part. In place it was put back; into a
    // folder it left no result.
    const QString inHand = QString::fromStdU16String(tally.inHand.front().filename().u16string());
    return folder.isEmpty()
               ? tr("Stopped: %1; %2 put back unchanged; %3 not reached, not touched").arg(done, inHand).arg(tally.notReached)
               : tr("Stopped: %1; %2 in hand, no result left; %3 not reached, not touched")
                     .arg(done, inHand)
                     .arg(tally.notReached);
}

} // namespace

QString leftReasonShort(LeftReason reason, std::size_t passwords)
{
    switch (reason) {
    case LeftReason::NotEncoded: return tr("not encoded");
    case LeftReason::EncodedAlready: return tr("look encoded already");
    // With one password, the file looks wrong for it; with more, it fits none of them.
    case LeftReason::FitsNone: return passwords == 1 ? tr("look wrong for the password") : tr("fit none of the passwords");
    case LeftReason::FitsSeveral: return tr("fit more than one password");
    case LeftReason::TooShort: return tr("too short to judge");
    case LeftReason::NotJudged: return tr("could not be looked at");
    case LeftReason::CutOff: return tr("cut off by an earlier run");
    case LeftReason::Hidden: return tr("hidden or system");
    case LeftReason::UntickedByHand: return tr("unticked by hand");
    case LeftReason::ResultKept: return tr("result there already, kept");
    }
    // Reached only by a reason value that no case covers.
    return tr("left");
}

// The parts come in a fixed order: done, copied, left, no file changed (when into a folder),
// finished earlier runs, changed or gone, and other failures. Each part is added only when its
// count is above zero.
QString manyFilesSummary(const rewrite::batch::Tally& tally, DialogMode mode, const QString& folder,
                         const PasswordNumbers& numbers)
{
    QString line = doneText(tally, mode, folder, numbers);
    if (tally.copiedCount() > 0) {
        line += tr("; %1 copied as they are%2").arg(tally.copiedCount()).arg(reasonsText(tally.copied, numbers.size()));
    }
    std::size_t left = 0;
    // All reasons left untouched are summed for the count; reasonsText then splits them up.
    for (const auto& [reason, n] : tally.passedOver) {
        left += n;
    }
    if (left > 0) {
        line += tr("; %1 left, not touched%2").arg(left).arg(reasonsText(tally.passedOver, numbers.size()));
    }
    if (!folder.isEmpty()) {
        line += tr("; no file was changed");
    }
    if (tally.finishedEarlierRun > 0) {
        line += tr("; %1 only had an earlier, cut-off run finished").arg(tally.finishedEarlierRun);
    }
    std::size_t changed = 0;
    for (const auto& [fact, n] : tally.failed) {
        using Of = rewrite::batch::FailureFact::Of;
        // Files that changed or went after the look are counted apart, since they were not
        // touched.
        changed += fact.of == Of::ChangedSinceLook || fact.of == Of::GoneSinceLook ? n : 0;
    }
    if (changed > 0) {
        line += tr("; %1 changed or gone since the look, not touched").arg(changed);
    }
    // For example, 5 failures with 2 changed give "; 2 changed or gone since the look, not
    // touched" and "; 3 failed (see their rows)".
    if (tally.failedCount() > changed) {
        line += tr("; %1 failed (see their rows)").arg(tally.failedCount() - changed);
    }
    return line;
}

QString rowOutcomeStatus(const rewrite::batch::FileOutcome& outcome, DialogMode mode, const RowRun& run)
{
    using Kind = rewrite::batch::FileOutcome::Kind;
    // The password is named only with several numbers and when the outcome holds one.
    const QString with = run.numbers.size() > 1 && outcome.password
                             ? tr(" with password %1").arg(numberAt(run.numbers, *outcome.password))
                             : QString();
    const QString replacing = run.replacing ? tr(", replacing the one there") : QString();
    switch (outcome.kind) {
    case Kind::Transformed:
        // An empty output means the file was rewritten in place. Otherwise the result went to
        // run.place, and `replacing` is added when a result there was overwritten.
        return outcome.output.empty()
                   ? tr("File %1%2").arg(doneWord(mode), with)
                   : tr("Result %1%2 into the folder as %3%4; the file itself is unchanged")
                         .arg(doneWord(mode), with, placeText(run.place), replacing);
    case Kind::FinishedEarlierRun:
        // An outcome with no earlier run kind falls back to Transform, which is worded as finished
        // as it would have ended.
        return outcome.error ? failureStatus(*outcome.error, mode).text
                             : earlierRunFinished(outcome.finishedEarlierRun.value_or(rewrite::RunKind::Transform), mode);
    case Kind::Failed:
    case Kind::Stopped:
        // The most detailed source wins: a file error first, then an error writing into the
        // folder, then an unexpected text, then a bare line.
        if (outcome.error) {
            return failureStatus(*outcome.error, mode).text;
        }
        if (outcome.intoError) {
            // A stop while the result was written is worded by itself, not as a save failure.
            return outcome.kind == Kind::Stopped
                       ? tr("Stopped while its result was written: no result was left; the file itself is unchanged")
                       : saveFailureStatus(*outcome.intoError, mode, placeText(run.place)).text;
        }
        return outcome.unexpected.empty()
                   ? tr("File may be partly %1").arg(doneWord(mode))
                   : tr("File may be partly %1: %2").arg(doneWord(mode), oneLine(QString::fromStdString(outcome.unexpected)));
    case Kind::ChangedSinceLook:
        // `now` tells a file that changed apart from one that was gone at its turn.
        return outcome.now ? tr("File not touched: it changed after it was looked at; look again")
                           : tr("File not touched: it was gone at its turn");
    case Kind::Copied:
        return tr("Copied as it is into the folder as %1%2; the file itself is unchanged")
            .arg(placeText(run.place), replacing);
    case Kind::NotReached:
    // A file passed over gets the same line as one the stopped run never reached.
    case Kind::PassedOver:
        return rowNotReachedStatus();
    }
    rewrite::unreachable("every outcome is worded above");
}

QString manyFilesQuestion(const RunAsked& run)
{
    const bool encode = run.mode == DialogMode::Encode;
    QStringList byPassword;
    // Each pair holds a password number and its count, and the text puts the count first: "12 with
    // password 1".
    for (const auto& [number, count] : run.byPassword) {
        byPassword << tr("%1 with password %2").arg(count).arg(number);
    }
    const QString with = byPassword.isEmpty() ? QString()
                                              : QStringLiteral(" (") + byPassword.join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString files = run.ticked == 1 ? tr("the 1 ticked file") : tr("the %1 ticked files").arg(run.ticked);
    QString what;
    // An empty folder asks for a rewrite in place. A folder adds that the files stay as they are.
    if (run.folder.isEmpty()) {
        what = (encode ? tr("Encode %1%2 in place?") : tr("Decode %1%2 in place?")).arg(files, with);
    } else {
        what = (encode ? tr("Encode %1%2 into %3?") : tr("Decode %1%2 into %3?"))
                   .arg(files, with, QDir::toNativeSeparators(run.folder));
        what = tr("%1\n\nThe files themselves stay as they are.").arg(what);
    }
    if (run.left == 0) {
        return what;
    }
    // Unticked files are either copied into the folder as they are or left untouched, with
    // separate wording for 1 and for more.
    if (run.copyRest) {
        return run.left == 1 ? tr("%1\n\n1 file that is not ticked will be copied there as it is.").arg(what)
                             : tr("%1\n\n%2 files that are not ticked will be copied there as they are.")
                                   .arg(what)
                                   .arg(run.left);
    }
    return run.left == 1 ? tr("%1\n\n1 file that is not ticked will not be touched.").arg(what)
                         : tr("%1\n\n%2 files that are not ticked will not be touched.").arg(what).arg(run.left);
}

StatusLine manyFilesProgressStatus(DialogMode mode, int number, int total, const QString& inHand)
{
    const QString line = mode == DialogMode::Encode ? tr("Encoding file %1 of %2: %3").arg(number).arg(total).arg(inHand)
                                                    : tr("Decoding file %1 of %2: %3").arg(number).arg(total).arg(inHand);
    // The name in hand is shortenable, so a long name is shortened before the counts are cut.
    return {line, inHand};
}

QString nothingTickedStatus()
{
    return tr("Nothing done: no file is ticked");
}

QString manyFilesPasswordsDifferStatus()
{
    return tr("Nothing done: the password typed again differs");
}

QString manyFilesNotBegunStatus()
{
    return tr("Nothing done: no file was touched");
}

QString tickedCountText(int ticked, std::uint64_t bytes)
{
    // The size comes from rowSizeText, with its own wording for a single file.
    return ticked == 1 ? tr("1 ticked (%1)").arg(rowSizeText(bytes)) : tr("%1 ticked (%2)").arg(ticked).arg(rowSizeText(bytes));
}

// ---- The window for many files, its passwords -------------------------------------------------

QString passwordBoxName(int number)
{
    return tr("Password %1").arg(number);
}

QString encodeTakesOnePasswordStatus(int count)
{
    return tr("Nothing done: encoding takes one password, and %1 boxes hold one; empty all but one").arg(count);
}

QString samePasswordStatus(int earlier, int later)
{
    return tr("Password %1 is password %2 again; it is left out").arg(later).arg(earlier);
}

QString shortPasswordInBoxStatus(int number)
{
    // Box 1 reuses the single-file dialog's fixed text; any other box is named by its number.
    return number == 1 ? shortPasswordStatus() : tr("Password %1 is too short: a password has 3 characters or more").arg(number);
}

// ---- The window for many files, each result into a folder ------------------------------------

QString resultsChoiceStatus(const QString& folder)
{
    // An empty folder means the results are rewritten in place.
    return folder.isEmpty() ? tr("The ticked files will be rewritten in place")
                            : tr("Each result will be written into %1; the files themselves stay as they are")
                                  .arg(QDir::toNativeSeparators(folder));
}

QString noResultsFolderStatus()
{
    return tr("Nothing done: choose the folder that takes the results first");
}

QString resultsFolderRefusal(const QString& folder, const QString& why)
{
    return tr("Nothing done: the folder %1 cannot take the results (%2)")
        .arg(QDir::toNativeSeparators(folder), oneLine(why));
}

QString resultNamesRefusal(const rewrite::batch::ResultsRefusal& refusal, const QString& folder)
{
    // The folder is passed to the messages layer as UTF-16 and the reason is flattened to one
    // line.
    return tr("Nothing done: %1")
        .arg(oneLine(QString::fromStdString(messages::resultsRefusalReason(refusal, folder.toStdU16String()))));
}

QString cannotRewriteInPlaceStatus(int cannot, const std::string& why)
{
    // With several files, `why` is the reason of one of them, and the line says "for one".
    return cannot == 1 ? tr("1 file cannot be rewritten in place (%1): its result can go into a folder")
                             .arg(cannotWriteShort(why))
                       : tr("%1 files cannot be rewritten in place (%2, for one): their results can go into a folder")
                             .arg(cannot)
                             .arg(cannotWriteShort(why));
}

QString cannotRewriteManyQuestion(DialogMode mode, int cannot, int ticked, const std::string& why)
{
    const bool one = cannot == 1;
    // The same three-way match on `why` as cannotRewriteQuestion, in singular or plural by
    // `cannot`.
    const QString reason = why == "read-only file system"
                               ? (one ? tr("it is on a medium that cannot be written (a CD, a DVD or a read-only drive "
                                           "or share)")
                                      : tr("they are on a medium that cannot be written (a CD, a DVD or a read-only "
                                           "drive or share)"))
                           : why == "read-only attribute" ? (one ? tr("it is marked read-only") : tr("they are marked read-only"))
                                                          : (one ? tr("you may not write to it") : tr("you may not write to them"));
    // A single ticked file is worded as "the ticked file". Otherwise the line says whether all of
    // the ticked files, or some of them, cannot be rewritten.
    if (ticked == 1) {
        return (mode == DialogMode::Encode
                    ? tr("The ticked file cannot be encoded in place: %1.\n\nWrite the encoded file into a folder "
                         "instead, and leave this one as it is?")
                    : tr("The ticked file cannot be decoded in place: %1.\n\nWrite the decoded file into a folder "
                         "instead, and leave this one as it is?"))
            .arg(reason);
    }
    const QString which = cannot == ticked ? tr("The %1 ticked files").arg(ticked)
                          : one            ? tr("1 of the %1 ticked files").arg(ticked)
                                           : tr("%1 of the %2 ticked files").arg(cannot).arg(ticked);
    return (mode == DialogMode::Encode
                ? tr("%1 cannot be encoded in place: %2.\n\nWrite the encoded files into a folder instead, and leave "
                     "the files as they are?")
                : tr("%1 cannot be decoded in place: %2.\n\nWrite the decoded files into a folder instead, and leave "
                     "the files as they are?"))
        .arg(which, reason);
}

QString resultsExistQuestion(DialogMode mode, int existing, const QString& folder)
{
    const QString where = QDir::toNativeSeparators(folder);
    // The folder is shown in the system's separators; one existing result is worded apart from
    // several.
    const QString what = existing == 1 ? tr("1 of the results is in %1 already (from an earlier run, it may be).").arg(where)
                                       : tr("%1 of the results are in %2 already (from an earlier run, it may be).")
                                             .arg(existing)
                                             .arg(where);
    // "No" keeps the existing results and leaves their files out of the run.
    if (existing == 1) {
        return (mode == DialogMode::Encode
                    ? tr("%1\n\nReplace it with the encoded file? No keeps it, and leaves its file out of this run.")
                    : tr("%1\n\nReplace it with the decoded file? No keeps it, and leaves its file out of this run."))
            .arg(what);
    }
    return (mode == DialogMode::Encode
                ? tr("%1\n\nReplace them with the encoded files? No keeps them, and leaves their files out of this run.")
                : tr("%1\n\nReplace them with the decoded files? No keeps them, and leaves their files out of this run."))
        .arg(what);
}

// ---- Fitting a line into the label -----------------------------------------------------------

void showStatus(QLabel& label, const StatusLine& line)
{
    // Only the text and its shortenable part are passed; the line's spoken form takes no part
    // here.
    fitLine(label, line.text, line.shortenable);
}

} // namespace dialogs
