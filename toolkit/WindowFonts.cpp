#include "toolkit/WindowFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>

namespace toolkit {

namespace {

struct Family {
    QStringList names;   // the faces the definitions may name, all of the same widths
    QStringList faces;   // the faces that show them, best first
    bool has(const QString& face) const
    {
        return names.contains(face, Qt::CaseInsensitive) || faces.contains(face, Qt::CaseInsensitive);
    }
};

const QList<Family>& families()
{
    static const QList<Family> known = {
        {{QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial")},
         {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
          QStringLiteral("Arial")}},
        {{QStringLiteral("MS Serif"), QStringLiteral("Times New Roman")},
         {QStringLiteral("MS Serif"), QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")}},
    };
    return known;
}

const Family* familyOf(const QString& named)
{
    for (const Family& family : families()) {
        if (family.has(named)) {
            return &family;
        }
    }
    return nullptr;
}

} // namespace

QFont dialogFont()
{
    QFont font(installedFace(QString::fromLatin1(kDialogFace)));
    font.setPointSize(kDialogPoints);
    return font;
}

QString installedFace(const QString& named)
{
    const Family* family = familyOf(named);
    if (!family) {
        return named;
    }
    // The named face first: where it is installed it is shown as itself.
    if (QFontDatabase::hasFamily(named)) {
        return named;
    }
    for (const QString& face : family->faces) {
        if (QFontDatabase::hasFamily(face)) {
            return face;
        }
    }
    return named;
}

void useInstalledFaces(QWidget& window)
{
    // What each control shows now, before any of them changes: a control that inherits its font
    // would otherwise see the face its window is given, and a style sheet has already fixed the
    // size of a control that names no font.
    const auto wanted = [](const QWidget& widget) {
        QFont font = widget.font();
        if (familyOf(font.family())) {
            font.setFamily(installedFace(font.family()));
        } else {
            font.setFamily(installedFace(QString::fromLatin1(kDialogFace)));
            font.setPointSize(kDialogPoints);
        }
        return font;
    };
    QList<QPair<QWidget*, QFont>> fonts{{&window, wanted(window)}};
    for (QWidget* control : window.findChildren<QWidget*>()) {
        fonts.append({control, wanted(*control)});
    }
    for (const auto& [widget, font] : fonts) {
        widget->setFont(font);
    }
}

} // namespace toolkit
