#include "vcl/FileDialog.h"

#include "DisplayText.h"

TFileDialog::TFileDialog(QWidget* owner, QFileDialog::AcceptMode mode) : QObject(owner), mode_(mode) {}

bool TFileDialog::Execute()
{
    QFileDialog dialog(qobject_cast<QWidget*>(parent()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(mode_);
    // One name, typed or picked; whether it exists is the load's and the save's business.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!fileName_.empty())
        dialog.selectFile(vcl::displayText(fileName_));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName_ = vcl::ansiText(dialog.selectedFiles().first());
    return true;
}

TOpenDialog::TOpenDialog(QWidget* owner) : TFileDialog(owner, QFileDialog::AcceptOpen) {}

TSaveDialog::TSaveDialog(QWidget* owner) : TFileDialog(owner, QFileDialog::AcceptSave) {}
