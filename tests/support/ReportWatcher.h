#pragma once
// Watches for the application's exception report while an action runs, as a user would see it,
// and dismisses it with its OK button.
#include <QMessageBox>
#include <QString>

#include <functional>

struct Report {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    qsizetype buttonCount = 0;
    QString okText; // the caption of its OK button
    bool busyCursor = false; // the busy cursor showed over the report
};

// Runs action; returns the first report shown while it ran, after clicking its OK button.
Report reportDuring(const std::function<void()>& action);
