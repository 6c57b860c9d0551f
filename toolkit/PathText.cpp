#include "toolkit/PathText.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QUrl>

#include <stdexcept>
#include <string>

namespace toolkit {

// Windows names a file by UTF-16 units, which text holds exactly; Linux by bytes, which need not
// be valid UTF-8.
#ifdef Q_OS_WIN

QString displayName(const std::filesystem::path& path)
{
    const std::wstring& units = path.native();
    return QString::fromWCharArray(units.data(), static_cast<qsizetype>(units.size()));
}

std::filesystem::path pathFromText(const QString& text)
{
    return std::filesystem::path(text.toStdWString());
}

std::filesystem::path localFilePath(const QUrl& url)
{
    return url.isLocalFile() ? pathFromText(QDir::toNativeSeparators(url.toLocalFile())) : std::filesystem::path();
}

std::vector<std::filesystem::path> programArguments(int /*argc*/, char** /*argv*/)
{
    // argv holds the arguments in the system's code page, which may not hold every name.
    std::vector<std::filesystem::path> arguments;
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i) {
        arguments.push_back(pathFromText(given.at(i)));
    }
    return arguments;
}

#else

QString displayName(const std::filesystem::path& path)
{
    const std::string& bytes = path.native();
    // Each byte that is not part of valid UTF-8 shows as U+FFFD.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::filesystem::path pathFromText(const QString& text)
{
    // A lone surrogate has no UTF-8 form: no file can bear that name.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            throw std::runtime_error("the name holds a lone UTF-16 surrogate");
        }
    }
    return std::filesystem::path(text.toStdString());
}

std::filesystem::path localFilePath(const QUrl& url)
{
    if (!url.isLocalFile()) {
        return {};
    }
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) {
        return pathFromText(url.toLocalFile());
    }
    // The path's bytes as the URL carries them, percent-encoded: a byte that is not UTF-8 stays
    // that byte (decoding the URL to text would turn it into U+FFFD).
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::filesystem::path(bytes.toStdString());
}

std::vector<std::filesystem::path> programArguments(int argc, char** argv)
{
    std::vector<std::filesystem::path> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(std::string(argv[i]));
    }
    return arguments;
}

#endif

bool shownExactly(const std::filesystem::path& path)
{
    try {
        return pathFromText(displayName(path)).native() == path.native();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace toolkit
