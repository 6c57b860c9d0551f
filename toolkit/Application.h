#pragma once
// Making the program's QApplication, with the text rendering the windows are laid out for.

#include <QApplication>

#include <memory>

namespace toolkit {

// The application object. On Windows it uses the windows platform with Qt's FreeType font engine
// (unless QT_QPA_PLATFORM names a platform already): text is then measured and drawn as on Linux,
// where the windows' boxes are checked against their captions. Windows' own engine measures the
// stand-in faces wider at the small sizes (gaps in "CLICK BELOW FOR FREE UPDATES") and, under
// Wine, loses strokes (the capital I of "EXIT"). Programs the application starts later do not
// inherit the choice.
std::unique_ptr<QApplication> makeApplication(int& argc, char** argv);

// The platform the windows platform plugin is asked for on Windows.
inline const char* const kWindowsPlatform = "windows:fontengine=freetype";

} // namespace toolkit
