#include "shell/WindowLook.h"

#include <QFile>
#include <QPixmap>
#include <QtEndian>

// Q_INIT_RESOURCE must stand outside any namespace.
static void registerShellResources()
{
    Q_INIT_RESOURCE(shell);
}

namespace shell {

void initResources()
{
    static const bool registered = (registerShellResources(), true);
    (void)registered;
}

QCursor cursorFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QCursor(Qt::ArrowCursor);
    }
    const QByteArray bytes = file.readAll();
    // ICONDIR (reserved 0, type 2 for a cursor, count) and the first ICONDIRENTRY, whose two
    // 16-bit fields at offsets 4 and 6 hold the hot spot in a cursor file.
    if (bytes.size() < 6 + 16) {
        return QCursor(Qt::ArrowCursor);
    }
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (qFromLittleEndian<quint16>(data) != 0 || qFromLittleEndian<quint16>(data + 2) != 2) {
        return QCursor(Qt::ArrowCursor);
    }
    const int hotX = qFromLittleEndian<quint16>(data + 6 + 4);
    const int hotY = qFromLittleEndian<quint16>(data + 6 + 6);
    QPixmap image;
    if (!image.loadFromData(bytes, "CUR") && !image.loadFromData(bytes, "ICO")) {
        return QCursor(Qt::ArrowCursor);
    }
    return QCursor(image, hotX, hotY);
}

} // namespace shell
