#pragma once
// TStatusBar: the window's status bar with one line of code-page text over its whole width. The
// line is also the bar's accessible name, so that assistive technology reads what it says. While
// a long work runs, the bar's right end shows its progress and a cancel button "取消".
#include "rtl/AnsiString.h"

#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // Creates an empty bar, its progress and cancel button hidden.
    explicit TStatusBar(QWidget* parent = nullptr);

    // Shows text as the bar's line (the empty text: none) and names the bar by it.
    void SetText(const AnsiString& text);
    // Returns the line shown.
    AnsiString Text() const;

    // Shows the progress at share (0 to 1) with the cancel button.
    void ShowProgress(double share);
    // Hides the progress and the cancel button.
    void HideProgress();
    // The progress and the cancel button shown by ShowProgress.
    QProgressBar* Progress() const { return progress_; }
    QToolButton* CancelButton() const { return cancel_; }

signals:
    // Emitted when the user clicks the cancel button.
    void CancelClicked();

private:
    QProgressBar* progress_;
    QToolButton* cancel_;
};
