#pragma once
// The faces the window definitions name, and the installed faces that show them.
//
// The definitions were drawn for the classic Windows faces: the default dialog font (MS Sans Serif
// at 8 points) and, on the main window, MS Sans Serif and MS Serif. Their boxes leave little room,
// so a face that stands in for one of them must have the same character widths; a wider face cuts
// captions off at their boxes' edges.

#include <QFont>
#include <QString>

class QWidget;

namespace toolkit {

// The default dialog font.
inline const char* const kDialogFace = "MS Sans Serif";
inline constexpr int kDialogPoints = 8;

// The installed face that shows `named`: the first installed of the face itself and the faces of
// the same widths (Liberation Sans for MS Sans Serif and Arial, Liberation Serif for MS Serif and
// Times New Roman). A face that none of the definitions names, or one with no stand-in installed,
// comes back unchanged.
QString installedFace(const QString& named);

// The default dialog font in the installed face that shows it: the font of the dialogs' controls,
// and of every box the program shows, which would otherwise take the system's message face and,
// where that is not installed (a Windows without Tahoma or Segoe UI), fall back to a serif one.
QFont dialogFont();

// Gives the window and every control on it the installed face for the face its definition names,
// keeping the size, weight and style the definition gives; a control that names no face (it shows
// the platform's default face) gets the default dialog font. Call it once the definition is set
// up. It sets each control's font, since a style sheet fixes a control's font once and for all.
void useInstalledFaces(QWidget& window);

} // namespace toolkit
