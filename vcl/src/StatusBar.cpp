#include "vcl/StatusBar.h"

#include "DisplayText.h"

#include <algorithm>
#include <cmath>

namespace {

// The progress counts in thousandths, fine enough for a bar of a hundred pixels or so.
constexpr int progressSteps = 1000;

}

TStatusBar::TStatusBar(QWidget* parent)
    : QStatusBar(parent), progress_(new QProgressBar(this)), cancel_(new QToolButton(this))
{
    progress_->setRange(0, progressSteps);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral(u"进度"));
    // Within the bar's one line of text, so that the window keeps its layout while it shows.
    progress_->setFixedSize(120, 12);
    cancel_->setText(QStringLiteral(u"取消"));
    cancel_->setToolTip(QStringLiteral(u"取消（Esc）"));
    // Framed as the window's other buttons; it takes no focus, so that the keyboard stays where the
    // user left it.
    cancel_->setFocusPolicy(Qt::NoFocus);
    cancel_->setFixedHeight(16);
    addPermanentWidget(progress_);
    addPermanentWidget(cancel_);
    progress_->hide();
    cancel_->hide();
    connect(cancel_, &QToolButton::clicked, this, &TStatusBar::CancelClicked);
}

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

void TStatusBar::ShowProgress(double share)
{
    progress_->setValue(static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * progressSteps)));
    progress_->show();
    cancel_->show();
}

void TStatusBar::HideProgress()
{
    progress_->hide();
    cancel_->hide();
    progress_->reset();
}
