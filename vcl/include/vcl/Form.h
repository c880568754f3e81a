#pragma once
// TForm: a top-level window that tells when it passes from hidden to shown (OnShow), which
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
};
