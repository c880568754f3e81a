#pragma once
// TStatusBar: the window's status bar with one line of code-page text over its whole width. The
// line is also the bar's accessible name, so that assistive technology reads what it says.
#include "rtl/AnsiString.h"

#include <QStatusBar>

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // Creates an empty bar.
    explicit TStatusBar(QWidget* parent = nullptr);

    // Shows text as the bar's line (the empty text: none) and names the bar by it.
    void SetText(const AnsiString& text);
    // Returns the line shown.
    AnsiString Text() const;
};
