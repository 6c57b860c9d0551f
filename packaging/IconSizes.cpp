// Scales the desktop entry's icon down to the sizes of the freedesktop icon theme, at build time:
//
//   brindlemox-icon-sizes ICON.png FOLDER SIZE...
//
// writes FOLDER/<SIZE>x<SIZE>/apps/<name of ICON.png> for each SIZE, the layout of
// share/icons/hicolor. The icon is square and at least as large as the largest SIZE.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "brindlemox-icon-sizes: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: brindlemox-icon-sizes ICON.png FOLDER SIZE...\n");
        return 2;
    }
    const QString iconPath = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);

    QImage icon(iconPath);
    if (icon.isNull()) {
        return fail(QStringLiteral("cannot read %1").arg(iconPath));
    }
    if (icon.width() != icon.height()) {
        return fail(QStringLiteral("%1 is not square").arg(iconPath));
    }
    icon = icon.convertToFormat(QImage::Format_ARGB32);

    for (int i = 3; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        if (!isNumber || size < 1) {
            return fail(QStringLiteral("'%1' is not a size").arg(QString::fromLocal8Bit(argv[i])));
        }
        if (size > icon.width()) {
            return fail(QStringLiteral("%1 is smaller than %2 pixels; the icon is never enlarged")
                            .arg(iconPath).arg(size));
        }
        const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(sizeFolder)) {
            return fail(QStringLiteral("cannot make %1").arg(sizeFolder));
        }
        const QImage scaled = size == icon.width()
            ? icon
            : icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString output = sizeFolder + QLatin1Char('/') + QFileInfo(iconPath).fileName();
        if (!scaled.save(output, "PNG")) {
            return fail(QStringLiteral("cannot write %1").arg(output));
        }
    }
    return 0;
}
