#pragma once
// The classic control events that Qt has no counterpart for, built from Qt's raw events:
// KeyPress with its character code, and the automatic drag mode of a text box with its DragOver
// and DragDrop reports; and the guard that keeps a dialog's controls from taking input while a
// run is in progress. The dialog's handlers stay free of event plumbing.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>

class QEvent;
class QKeyEvent;
class QLineEdit;

class QWidget;

namespace dialogs {

// KeyPress: gives `keyPress` the key's character code (13 for Enter, both Enter keys), and does
// what it leaves there: 0 discards the key, another code types that character instead. Keys with
// no character (arrows, Tab, ...) report nothing. Returns true when the event was taken over.
bool emulateKeyPress(QLineEdit& box, const QKeyEvent& key,
                     const std::function<void(std::int16_t& KeyAscii)>& keyPress);

// While a run is in progress a control takes no input: true for an event of the user's (a key,
// a click, a drop, ...) that is to be refused, with a drag or a drop told that it is not taken.
// Escape passes, so that it reaches the dialog, which stops the run with it; painting, focus and
// the like pass too.
bool refuseDuringRun(QEvent* event);

// Drag-over state codes: the drag enters the box, leaves it, or passes over it.
inline constexpr std::int16_t kDragEnter = 0;
inline constexpr std::int16_t kDragLeave = 1;
inline constexpr std::int16_t kDragOver = 2;

// A text box as a drag target, and (in automatic drag mode) as a drag source: a left press drags
// the box itself at once and never reaches it as a click. A dragged control over the box is
// reported through `dragOver` and `dragDrop`; a single local file dropped from outside (a file
// manager) becomes the box's text, while several files, or a folder, go to `manyDropped` (when
// set). Without automatic drag mode the box takes no control drags.
class TextBoxDragging {
public:
    using DragDrop = std::function<void(QWidget* Source, float X, float Y)>;
    using DragOver = std::function<void(QWidget* Source, float X, float Y, std::int16_t State)>;

    TextBoxDragging(QLineEdit& box, bool automaticDrag, DragDrop dragDrop, DragOver dragOver);

    // Where several local files, or a folder, dropped on the box go: their full paths.
    void setManyDropped(std::function<void(const QStringList& files)> manyDropped)
    {
        manyDropped_ = std::move(manyDropped);
    }

    // Called with every event of the box; true when the event was handled here.
    bool filter(QEvent* event);

    // A local file dropped from outside goes to `fileDropped`, as the path the drop names (its
    // bytes, which need not be valid text), instead of into the box as text.
    void onFileDropped(std::function<void(const std::filesystem::path&)> fileDropped);

private:
    bool filterDragMove(QEvent* event);
    bool filterDrop(QEvent* event);
    void startAutomaticDrag();

    QLineEdit& box_;
    const bool automaticDrag_;
    DragDrop dragDrop_;
    DragOver dragOver_;
    std::function<void(const QStringList& files)> manyDropped_;
    std::function<void(const std::filesystem::path&)> fileDropped_;
    // The control being dragged over the box, between its enter and its leave.
    QPointer<QWidget> dragSource_;
};

} // namespace dialogs
