#include "dialogs/ControlEvents.h"

#include "toolkit/PathText.h"

#include <QDir>
#include <QFileInfo>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

namespace dialogs {

namespace {

// Marks a drag of one of the dialog's own controls; the dragged control is the drag's source.
const QString kControlDragFormat = QStringLiteral("application/x-brindlemox-control");

// The full path of the one local file that an outside drag (a file manager's) carries, as the
// path of its bytes; empty when it carries none.
std::filesystem::path droppedLocalFile(const QMimeData* data)
{
    if (!data || !data->hasUrls()) {
        return {};
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1) {
        return {};
    }
    try {
        return toolkit::localFilePath(urls.front());
    } catch (const std::exception&) {
        return {};   // a name no path can hold
    }
}

// The full paths of the local files and folders that an outside drag carries: all of them, or
// none when any is not local.
QStringList droppedLocalFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        files << QDir::toNativeSeparators(url.toLocalFile());
    }
    return files;
}

// Several files, or one folder: more than the name box can hold.
bool isMany(const QStringList& files)
{
    return files.size() > 1 || (files.size() == 1 && QFileInfo(files.front()).isDir());
}

QWidget* draggedControl(const QDropEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(kControlDragFormat)) {
        return nullptr;
    }
    return qobject_cast<QWidget*>(event->source());
}

// Input that a control takes from the user, as opposed to painting, focus and the like.
bool isUserInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

} // namespace

bool refuseDuringRun(QEvent* event)
{
    if (!isUserInput(event)) {
        return false;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
        event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            return false;
        }
    }
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
        event->type() == QEvent::Drop) {
        static_cast<QDropEvent*>(event)->ignore();
    }
    return true;
}

bool emulateKeyPress(QLineEdit& box, const QKeyEvent& key,
                     const std::function<void(std::int16_t& KeyAscii)>& keyPress)
{
    std::int16_t code = 0;
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        code = 13;
    } else if (!key.text().isEmpty()) {
        code = static_cast<std::int16_t>(key.text().front().unicode());
    } else {
        return false;   // no character: no KeyPress
    }
    const std::int16_t typed = code;
    keyPress(code);
    if (code == 0) {
        return true;    // discarded
    }
    if (code != typed) {
        box.insert(QString(QChar(static_cast<char16_t>(code))));
        return true;
    }
    return false;
}

TextBoxDragging::TextBoxDragging(QLineEdit& box, bool automaticDrag, DragDrop dragDrop,
                                 DragOver dragOver)
    : box_(box), automaticDrag_(automaticDrag), dragDrop_(std::move(dragDrop)),
      dragOver_(std::move(dragOver))
{
}

void TextBoxDragging::onFileDropped(std::function<void(const std::filesystem::path&)> fileDropped)
{
    fileDropped_ = std::move(fileDropped);
}

bool TextBoxDragging::filter(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Automatic drag mode: a press drags the box itself and never reaches it as a click.
        if (automaticDrag_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (event->type() == QEvent::MouseButtonPress) {
                startAutomaticDrag();
            }
            return true;
        }
        return false;

    case QEvent::DragEnter:
    case QEvent::DragMove:
        return filterDragMove(event);

    case QEvent::DragLeave:
        if (dragSource_) {
            const QPointer<QWidget> source = dragSource_;
            dragSource_ = nullptr;
            dragOver_(source, 0.0F, 0.0F, kDragLeave);
            return true;
        }
        return automaticDrag_;

    case QEvent::Drop:
        return filterDrop(event);

    default:
        return false;
    }
}

// A drag entering the box or passing over it.
bool TextBoxDragging::filterDragMove(QEvent* event)
{
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (QWidget* source = draggedControl(drag)) {
        if (!automaticDrag_) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        const bool entering = event->type() == QEvent::DragEnter;
        if (entering) {
            dragSource_ = source;
        }
        const QPointF at = drag->position();
        dragOver_(source, static_cast<float>(at.x()), static_cast<float>(at.y()),
                  entering ? kDragEnter : kDragOver);
        return true;
    }
    if (manyDropped_ && isMany(droppedLocalFiles(drag->mimeData()))) {
        drag->acceptProposedAction();
        return true;
    }
    if (!droppedLocalFile(drag->mimeData()).empty()) {
        drag->acceptProposedAction();
        return true;
    }
    if (automaticDrag_) {
        drag->ignore();   // a box in drag mode takes only control drags and files
        return true;
    }
    return false;
}

bool TextBoxDragging::filterDrop(QEvent* event)
{
    auto* drop = static_cast<QDropEvent*>(event);
    dragSource_ = nullptr;
    if (QWidget* source = draggedControl(drop)) {
        if (!automaticDrag_) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        const QPointF at = drop->position();
        dragDrop_(source, static_cast<float>(at.x()), static_cast<float>(at.y()));
        return true;
    }
    if (const QStringList files = droppedLocalFiles(drop->mimeData()); manyDropped_ && isMany(files)) {
        drop->acceptProposedAction();
        manyDropped_(files);
        return true;
    }
    const std::filesystem::path file = droppedLocalFile(drop->mimeData());
    if (!file.empty()) {
        drop->acceptProposedAction();
        if (fileDropped_) {
            fileDropped_(file);
        } else {
            box_.setText(toolkit::displayName(file));
        }
        return true;
    }
    if (automaticDrag_) {
        drop->ignore();
        return true;
    }
    return false;
}

void TextBoxDragging::startAutomaticDrag()
{
    auto* drag = new QDrag(&box_);   // the box is the drag's source: the dragged control
    auto* data = new QMimeData;
    data->setData(kControlDragFormat, QByteArray());
    drag->setMimeData(data);

    // The pointer shows the box's drag icon until the button is released; no picture follows it.
    const QPixmap icon = QIcon(QStringLiteral(":/dialogs/filenamebox-drag.ico")).pixmap(32, 32);
    for (const Qt::DropAction action :
         {Qt::MoveAction, Qt::CopyAction, Qt::LinkAction, Qt::IgnoreAction}) {
        drag->setDragCursor(icon, action);
    }
    QPixmap nothing(1, 1);
    nothing.fill(Qt::transparent);
    drag->setPixmap(nothing);

    drag->exec(Qt::MoveAction);   // returns when the button is released; Qt deletes the drag
}

} // namespace dialogs
