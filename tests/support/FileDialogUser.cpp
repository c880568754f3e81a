#include "FileDialogUser.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

FileDialogVisit fileDialogDuring(const std::function<void()>& action, const QString& typed)
{
    FileDialogVisit visit;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A question comes from the dialog itself; a later report is none of the dialog's business.
        auto* question = qobject_cast<QMessageBox*>(modal);
        if (question && qobject_cast<QFileDialog*>(question->parentWidget())) {
            visit.questionAsked = true;
            QTest::keyClick(question, Qt::Key_Escape);
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog && visit.questionAsked)
            QTest::keyClick(dialog, Qt::Key_Escape); // said no: the dialog stays, so leave it
        if (!dialog || visit.shown)
            return;
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        visit = {true, dialog->acceptMode(), dialog->directory().absolutePath(), field->text(), false};
        // The dialog overwrites a field that lacks the focus whenever its list selection follows the
        // typed name; a user's dialog is active with the focus in the field.
        if (typed.isNull() || !QTest::qWaitForWindowActive(dialog)) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        // The name is pasted, as a user pastes a path: typed key by key, every prefix that names a
        // folder joins the dialog's list selection once the folder's listing arrives.
        field->setFocus();
        field->selectAll();
        QGuiApplication::clipboard()->setText(typed);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // Confirmed from a timer of its own: a question the dialog asks then runs outside this poll,
        // which can answer it.
        QTimer::singleShot(0, field, [field] { QTest::keyClick(field, Qt::Key_Return); });
    });
    poll.start();
    action();
    return visit;
}
