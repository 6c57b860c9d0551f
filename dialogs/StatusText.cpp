#include "dialogs/StatusText.h"

#include "messages/Words.h"
#include "platform/FileAccess.h"
#include "platform/StateFolder.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>

#include <optional>
#include <stdexcept>

namespace dialogs {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("TransformDialog", text);
}

QString doneWord(DialogMode mode)
{
    return QString::fromStdString(messages::runName(
        mode == DialogMode::Encode ? rewrite::RunKind::Encode : rewrite::RunKind::Decode, messages::RunForm::Done));
}

// Reasons from the system are one line: they never break the label.
QString oneLine(QString text)
{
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
        break;
    }
    return std::nullopt;
}

// " (kept in FOLDER)": where the journals are, when the system says.
std::string keptIn()
{
    try {
        return " (kept in " + messages::pathText(platform::stateFolder()) + ")";
    } catch (const platform::FileError&) {
        return {};
    }
}

} // namespace

messages::JournalAdvice windowAdvice()
{
    const std::string where = keptIn();
    const std::string forget = "brindlemox-cli --forget-interrupted with the file's name in a terminal";
    return {
        "to clear that journal" + where + ", run " + forget,
        "clear the journal by running " + forget,
        "running brindlemox-cli --resume-from-journal with the file's name in a terminal finishes that run",
        "to clear it" + where + ", run " + forget,
        "brindlemox-cli --list-interrupted, run in a terminal, lists it" + where,
    };
}

QString noticeText(const rewrite::Notice& notice)
{
    return QString::fromStdString(messages::noticeText(notice, windowAdvice()));
}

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
    const QString button = mode == DialogMode::Encode ? QStringLiteral("ENCODE") : QStringLiteral("DECODE");
    const QString asked = mode == DialogMode::Encode ? tr("encode") : tr("decode");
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

StatusLine failureStatus(const rewrite::FileTransformError& error, DialogMode mode)
{
    using Cause = rewrite::FileTransformError::Cause;
    using State = rewrite::FileTransformError::FileState;
    const QString done = doneWord(mode);
    const QString reason = oneLine(QString::fromStdString(messages::reason(error, windowAdvice())));
    const QString lost = QString::fromStdString(messages::byteRanges(error.lostRanges()));

    // A cut-off earlier run: this one touched nothing.
    if (error.cause() == Cause::EarlierRunOtherPassword) {
        return {earlierRunRefusal(error.earlierRun()), {}};
    }
    if (error.cause() == Cause::JournalMismatch) {
        return {tr("File not touched: it %1").arg(reason), {}};
    }
    switch (error.fileState()) {
    case State::Unchanged:
        return {tr("File unchanged: it %1").arg(reason), {}};
    case State::PartlyTransformed:
        return {tr("File partly %1 (first %2 bytes): it %3").arg(done).arg(error.transformedUpTo()).arg(reason), {}};
    case State::Unknown:
        return {tr("File may be partly %1: it %2").arg(done, reason), {}};
    case State::TransformedExceptLost:
        return {tr("File %1 except %2, which a crash of an earlier run tore: they are lost").arg(done, lost), lost};
    case State::UnchangedExceptLost:
        return {tr("File unchanged except %1, which a crash of an earlier run tore: they are lost").arg(lost), lost};
    }
    return {tr("File may be partly %1: it %2").arg(done, reason), {}};
}

StatusLine failureStatus(const std::exception_ptr& failure, DialogMode mode)
{
    try {
        std::rethrow_exception(failure);
    } catch (const rewrite::FileTransformError& e) {
        return failureStatus(e, mode);
    } catch (const std::invalid_argument&) {
        // Nothing is opened before the arguments are checked.
        return {tr("File unchanged: the password cannot be used"), {}};
    } catch (const std::exception& e) {
        return {tr("File may be partly %1: %2").arg(doneWord(mode), oneLine(QString::fromStdString(e.what()))), {}};
    } catch (...) {
    }
    return {tr("File may be partly %1").arg(doneWord(mode)), {}};
}

StatusLine engineNotice(const QString& notice, const QString& fileName)
{
    const QString line = oneLine(notice);
    return {line, line.contains(fileName) ? fileName : QString()};
}

QString fitted(const QLabel& label, const StatusLine& line, int width)
{
    const QFontMetrics metrics(label.font());
    if (metrics.horizontalAdvance(line.text) <= width) {
        return line.text;
    }
    QString text = line.text;
    const qsizetype at = line.shortenable.isEmpty() ? -1 : text.indexOf(line.shortenable);
    if (at >= 0) {
        // What the rest of the line leaves for the shortenable part.
        const QString rest = QString(text).remove(at, line.shortenable.size());
        const int room = width - metrics.horizontalAdvance(rest);
        const QString shortened = metrics.elidedText(line.shortenable, Qt::ElideMiddle, std::max(room, 0));
        text.replace(at, line.shortenable.size(),
                     shortened.isEmpty() ? QString(QChar(0x2026)) : shortened);
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void showStatus(QLabel& label, const StatusLine& line)
{
    label.setText(fitted(label, line, label.contentsRect().width()));
    label.setToolTip(line.text);
    label.setAccessibleDescription(line.text);
}

} // namespace dialogs
