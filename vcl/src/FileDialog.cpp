#include "vcl/FileDialog.h"

#include <QFile>
#include <QFileIconProvider>
#include <QMimeDatabase>

namespace {

// Icons and types by the file's name alone. Qt's own provider guesses a file's type from its
// content, on the window's thread: a file whose read blocks (/proc/kmsg for root) would hang the
// dialog, and every listed file would be opened.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileIconProvider::icon(info);
        const QIcon byName = QIcon::fromTheme(typeByName(info).iconName());
        return byName.isNull() ? QFileIconProvider::icon(File) : byName;
    }
    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType byName = typeByName(info);
        return byName.comment().isEmpty() ? byName.name() : byName.comment();
    }

private:
    QMimeType typeByName(const QFileInfo& info) const
    {
        return types_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }

    QMimeDatabase types_;
};

// Returns the file system's bytes for name, character by character, with a zero byte for a
// character that does not come back from them (a lone surrogate), so that the name reaches no
// other file.
SystemFileName systemFileName(const QString& name)
{
    SystemFileName spelled;
    for (qsizetype at = 0; at < name.size();) {
        const bool pair = name[at].isHighSurrogate() && at + 1 < name.size() && name[at + 1].isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const QString character = name.mid(at, length);
        const QByteArray bytes = QFile::encodeName(character);
        if (QFile::decodeName(bytes) == character)
            spelled.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        else
            spelled += '\0';
        at += length;
    }
    return spelled;
}

}

TFileDialog::TFileDialog(QWidget* owner, QFileDialog::AcceptMode mode) : QObject(owner), mode_(mode) {}

bool TFileDialog::Execute()
{
    NameOnlyIconProvider icons; // outlives the dialog, which does not own it
    QFileDialog dialog(qobject_cast<QWidget*>(parent()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(mode_);
    // One name, typed or picked; whether it exists is the load's and the save's business.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!shownName_.isEmpty())
        dialog.selectFile(shownName_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    shownName_ = dialog.selectedFiles().first();
    fileName_ = systemFileName(shownName_);
    return true;
}

TOpenDialog::TOpenDialog(QWidget* owner) : TFileDialog(owner, QFileDialog::AcceptOpen) {}

TSaveDialog::TSaveDialog(QWidget* owner) : TFileDialog(owner, QFileDialog::AcceptSave) {}
