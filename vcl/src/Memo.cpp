#include "vcl/Memo.h"

#include "DisplayText.h"

#include "rtl/TextFile.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTextBlock>
#include <QTextDocument>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    // Any change after our own replaceText is the user's (or a later setPlainText's).
    connect(document(), &QTextDocument::contentsChanged, this, [this] { edited_ = true; });
    showSelection(false);
}

const AnsiString& TMemo::Text() const
{
    if (!edited_)
        return bytes_;
    QString joined;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            joined += QLatin1String("\r\n");
        joined += block.text();
    }
    // Shift+Enter breaks a line inside a block.
    joined.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    bytes_ = vcl::ansiText(joined);
    edited_ = false;
    return bytes_;
}

void TMemo::SetText(const AnsiString& text)
{
    if (text != Text())
        replaceText(text);
}

void TMemo::Clear()
{
    SetText(AnsiString());
}

void TMemo::SetLines(const TStringList& lines)
{
    AnsiString text;
    for (int i = 0; i < lines.Count(); ++i) {
        text += lines[i];
        text += "\r\n";
    }
    setUpdatesEnabled(false);
    replaceText(std::move(text));
    setUpdatesEnabled(true);
}

void TMemo::LoadFromFile(const AnsiString& fileName)
{
    SetText(LoadTextFile(fileName));
}

void TMemo::SaveToFile(const AnsiString& fileName) const
{
    SaveTextFile(fileName, Text());
}

void TMemo::focusInEvent(QFocusEvent* event)
{
    showSelection(true);
    QPlainTextEdit::focusInEvent(event);
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    // A context menu of the pane's own takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason)
        showSelection(false);
    QPlainTextEdit::focusOutEvent(event);
}

void TMemo::showSelection(bool shown)
{
    // The selection stays; without the focus it is painted in the pane's own colours.
    QPalette colours = palette();
    const QPalette standard = QApplication::palette(this);
    colours.setColor(QPalette::Highlight, standard.color(shown ? QPalette::Highlight : QPalette::Base));
    colours.setColor(QPalette::HighlightedText, standard.color(shown ? QPalette::HighlightedText : QPalette::Text));
    setPalette(colours);
}

void TMemo::replaceText(AnsiString text)
{
    setPlainText(vcl::displayText(text));
    bytes_ = std::move(text);
    edited_ = false;
}
