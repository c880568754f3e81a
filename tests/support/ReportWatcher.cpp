/*
 * A timer ticks inside the event loop that a modal message box runs, so the box is read and
 * clicked away while the action is still blocked in it.
 */
#include "ReportWatcher.h"
#include "UserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

Report reportDuring(const std::function<void()>& action)
{
    Report report;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&report] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // A later box is dismissed as well, but the first one's details stay.
        if (!report.shown)
            report = {true, box->windowTitle(), box->text(), box->icon(), box->buttons().size(),
                      box->button(QMessageBox::Ok)->text(), busyCursorShown()};
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    poll.start();
    action();
    return report;
}
