#pragma once
// TOpenDialog and TSaveDialog: the file dialogs of a window. They are Qt's own dialogs, not the
// desktop's, so that they behave alike everywhere and a test can drive them. No file-type filter,
// no default extension, no question before a file is replaced or created. Each remembers the full
// path last confirmed in it, while the program runs, and shows it when it opens again. The name
// it gives is the file system's (SystemFileName), not code-page text. A listing tells each file's
// type by its name and opens no file, so a file whose read would wait cannot hang the dialog.
//
//     if (OpenDialog->Execute())
//         Memo_Old->LoadFromFile(OpenDialog->FileName());
#include "rtl/SystemFileName.h"

#include <QFileDialog>
#include <QObject>

class TFileDialog : public QObject {
    Q_OBJECT
public:
    // Runs the dialog modally over its owner; returns true when the user confirmed a file name.
    // A cancelled dialog returns false and leaves FileName as it was.
    bool Execute();
    // Returns the file system's name of the full path last confirmed in the dialog, empty before
    // the first.
    const SystemFileName& FileName() const noexcept { return fileName_; }

protected:
    TFileDialog(QWidget* owner, QFileDialog::AcceptMode mode);

private:
    QFileDialog::AcceptMode mode_;
    QString shownName_;
    SystemFileName fileName_;
};

class TOpenDialog : public TFileDialog {
    Q_OBJECT
public:
    // Creates the open dialog of owner, which owns it; the file named need not exist.
    explicit TOpenDialog(QWidget* owner);
};

class TSaveDialog : public TFileDialog {
    Q_OBJECT
public:
    // Creates the save dialog of owner, which owns it.
    explicit TSaveDialog(QWidget* owner);
};
