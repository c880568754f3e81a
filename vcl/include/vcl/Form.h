#pragma once
// TForm: a top-level window that is centred on the screen's available area when it is first
// shown, frame included, and that tells when it passes from hidden to shown (OnShow), which
// minimising and restoring do not count as.
#include <QMainWindow>

class TForm : public QMainWindow {
    Q_OBJECT
public:
    // Creates the window hidden.
    explicit TForm(QWidget* parent = nullptr);

signals:
    // Emitted just before the window passes from hidden to shown.
    void OnShow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centre();

    // Centred once: at the first show, and again when the window manager's frame is known.
    enum class Placement { NotShown, AwaitingFrame, Placed };
    Placement placement_ = Placement::NotShown;
};
