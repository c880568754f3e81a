#include "vcl/Form.h"

#include <QShowEvent>

TForm::TForm(QWidget* parent) : QMainWindow(parent) {}

void TForm::showEvent(QShowEvent* event)
{
    // A restore from the taskbar arrives as a spontaneous show; only show() itself counts.
    if (!event->spontaneous())
        emit OnShow();
    QMainWindow::showEvent(event);
}
