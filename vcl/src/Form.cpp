#include "vcl/Form.h"

#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

TForm::TForm(QWidget* parent) : QMainWindow(parent) {}

void TForm::showEvent(QShowEvent* event)
{
    // A restore from the taskbar arrives as a spontaneous show; only show() itself counts.
    if (!event->spontaneous()) {
        if (placement_ == Placement::NotShown) {
            // Without a window manager there is no frame and this is the final place. With one,
            // the frame's size is known only once the window is framed, at its first exposure.
            centre();
            placement_ = Placement::AwaitingFrame;
            windowHandle()->installEventFilter(this);
        }
        emit OnShow();
    }
    QMainWindow::showEvent(event);
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && placement_ == Placement::AwaitingFrame
        && windowHandle()->isExposed()) {
        placement_ = Placement::Placed;
        windowHandle()->removeEventFilter(this);
        centre();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm::centre()
{
    const QRect area = screen()->availableVirtualGeometry();
    // The window's own margins, not the widget's frame geometry: the widget's copy of the
    // margins can still be empty when the window manager's frame is first exposed.
    const QMargins margins = windowHandle()->frameMargins();
    const QSize frame = size().grownBy(margins);
    const QPoint frameTopLeft(std::max(area.left(), area.left() + (area.width() - frame.width()) / 2),
                              std::max(area.top(), area.top() + (area.height() - frame.height()) / 2));
    // Placed by the client area, which needs no conversion by margins that may be stale.
    setGeometry(QRect(frameTopLeft + QPoint(margins.left(), margins.top()), size()));
}
