#include "vcl/StatusBar.h"

#include "DisplayText.h"

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {}

void TStatusBar::SetText(const AnsiString& text)
{
    const QString shown = vcl::displayText(text);
    if (shown.isEmpty())
        clearMessage();
    else
        showMessage(shown);
    // Qt tells assistive technology of the new name.
    setAccessibleName(shown);
}

AnsiString TStatusBar::Text() const
{
    return vcl::ansiText(currentMessage());
}
