/*
 * A one-line edit whose text is read as code-page bytes.
 */
#include "vcl/Edit.h"

#include "DisplayText.h"

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

AnsiString TEdit::Text() const
{
    return vcl::ansiText(text());
}
