#include "look/FileLook.h"

#include "cipher/Password.h"
#include "platform/FileAccess.h"
#include "rewrite/Peek.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <exception>
#include <vector>

namespace look {

namespace {

// Whether `bytes` read as text: a byte-order mark, or no control character but tab, line feed,
// form feed and carriage return among the first ones (bytes from 128 up may be any encoding's).
bool readsAsText(std::string_view bytes)
{
    for (const std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        if (bytes.starts_with(mark)) {
            return true;
        }
    }
    const std::string_view first = bytes.substr(0, 512);
    return std::none_of(first.begin(), first.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code < 32 && code != '\t' && code != '\n' && code != '\f' && code != '\r';
    });
}

} // namespace

FileKind kindOf(std::string_view firstBytes)
{
    const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForData(QByteArray::fromRawData(firstBytes.data(), static_cast<qsizetype>(firstBytes.size())));
    FileKind kind;
    kind.mimeType = type.name();
    // The database calls bytes it knows nothing of octet-stream, and no bytes zerosize. Some kinds
    // of text are told by their first character alone ('%' for a MATLAB script): bytes that do
    // not read as text are none of those.
    kind.known = type.isValid() && !type.isDefault() && type.name() != QLatin1String("application/x-zerosize") &&
                 (!type.inherits(QStringLiteral("text/plain")) || readsAsText(firstBytes));
    if (kind.known) {
        kind.name = type.comment();
    }
    return kind;
}

Doubt doubtAbout(Direction direction, const FileKind& now, const FileKind& after)
{
    if (direction == Direction::Encode) {
        return now.known ? Doubt::None : Doubt::MayBeEncodedAlready;
    }
    if (now.known) {
        return Doubt::NotEncoded;
    }
    return after.known ? Doubt::None : Doubt::PasswordMayBeWrong;
}

Look lookBeforeRewrite(const std::filesystem::path& file, const std::string& password, Direction direction,
                       std::shared_ptr<rewrite::journal::JournalStore> journalStore)
{
    Look look;
    std::string working = password;
    try {
        rewrite::PeekOptions options;
        options.journalStore = std::move(journalStore);
        const rewrite::FirstBytes first = rewrite::peekFirstBytes(file, working, kBytesJudged, options);
        cipher::wipeSecret(working);
        if (first.fileLength < kShortestJudged) {
            return look;
        }
        look.now = kindOf(first.now);
        look.after = kindOf(first.after);
        look.doubt = doubtAbout(direction, look.now, look.after);
    } catch (const std::exception&) {
        // No look to be had: the rewrite says why, or does what the file's journal asks.
        cipher::wipeSecret(working);
    }
    return look;
}

Direction fittingDirection(const std::filesystem::path& file)
{
    try {
        const auto opened = platform::openExistingForReading(file);
        std::vector<char> bytes(kBytesJudged);
        const std::size_t read = opened->readAt(0, bytes);
        if (read > 0 && !kindOf(std::string_view(bytes.data(), read)).known) {
            return Direction::Decode;
        }
    } catch (const platform::FileError&) {
        // A name that leads to no file it can read: the dialog's checks say what it is.
    }
    return Direction::Encode;
}

} // namespace look
