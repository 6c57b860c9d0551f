#pragma once
// Small things the shell's windows share: where their pictures are and the pointing-hand pointer.

#include <QCursor>
#include <QString>

class QWidget;

namespace shell {

// The windows' art, compiled in from shell.qrc.
inline const char* const kMainWindowIcon = ":/brindlemox/Brindlemox.ico";
inline const char* const kStartUpIcon = ":/brindlemox/frmAbout.ico";
inline const char* const kPointingHand = ":/brindlemox/hand.cur";
inline const char* const kPictureA = ":/brindlemox/picture-a.bmp";
inline const char* const kPictureB = ":/brindlemox/picture-b.bmp";
inline const char* const kPictureC = ":/brindlemox/picture-c.bmp";
inline const char* const kPictureD = ":/brindlemox/picture-d.bmp";

// Registers the art with Qt's resource system; the windows call it before they load. Resources
// of a static library are not registered by themselves.
void initResources();

// A pointer from a Windows .cur file, with the hot spot the file gives. The arrow when the file
// cannot be read.
QCursor cursorFromFile(const QString& path);

} // namespace shell
