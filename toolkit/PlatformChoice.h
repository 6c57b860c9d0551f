#pragma once
// Making the program's QApplication, with the text rendering the windows are laid out for.

#include <QApplication>

#include <memory>

namespace toolkit {

// While it lives, an application object made on Windows uses the windows platform with Qt's
// FreeType font engine (unless QT_QPA_PLATFORM names a platform already): text is then measured
// and drawn as on Linux, where the windows' boxes are checked against their captions. Windows' own
// engine measures the stand-in faces wider at the small sizes (gaps in "CLICK BELOW FOR FREE
// UPDATES") and, under Wine, loses strokes (the capital I of "EXIT"). Programs the application
// starts later do not inherit the choice. Elsewhere it does nothing.
class PlatformChoice {
public:
    PlatformChoice();
    ~PlatformChoice();
    PlatformChoice(const PlatformChoice&) = delete;
    PlatformChoice& operator=(const PlatformChoice&) = delete;

private:
    bool chosen_ = false;
};

// The application object (a QApplication or a class made from it), with the platform chosen as
// above.
template <class App = QApplication>
std::unique_ptr<App> makeApplication(int& argc, char** argv)
{
    // QGuiApplication reads the choice while it is made, and only then.
    const PlatformChoice choice;
    return std::make_unique<App>(argc, argv);
}

// The platform the windows platform plugin is asked for on Windows.
inline const char* const kWindowsPlatform = "windows:fontengine=freetype";

} // namespace toolkit
