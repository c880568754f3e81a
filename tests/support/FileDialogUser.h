#pragma once
// Acts as a user in the file dialog that opens while an action runs: notes what the dialog shows,
// then pastes a name into its file-name field and confirms with Enter, or cancels with Escape.
#include <QFileDialog>
#include <QString>

#include <functional>

struct FileDialogVisit {
    bool shown = false;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString folder;         // the folder the dialog showed when it opened
    QString field;          // its file-name field when it opened
    bool questionAsked = false; // the dialog asked a question in a message box
};

// Runs action; in the first file dialog that opens pastes typed and presses Enter, or presses
// Escape when typed is null. Returns what the dialog showed.
FileDialogVisit fileDialogDuring(const std::function<void()>& action, const QString& typed);
