#pragma once
// TEdit: a single-line edit whose text is code-page bytes.
#include "rtl/AnsiString.h"

#include <QLineEdit>

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    // Creates an empty edit.
    explicit TEdit(QWidget* parent = nullptr);

    // Returns the text.
    AnsiString Text() const;
};
