/*
 * An editable combo box that takes and gives code-page bytes while Qt holds UTF-16; a typed text
 * does not join the list by itself.
 */
#include "vcl/ComboBox.h"

#include "DisplayText.h"

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

AnsiString TComboBox::Text() const
{
    return vcl::ansiText(currentText());
}

void TComboBox::SetText(const AnsiString& text)
{
    if (text != Text())
        setEditText(vcl::displayText(text));
}

void TComboBox::Clear()
{
    clearEditText();
    clear();
}

int TComboBox::ItemCount() const
{
    return count();
}

AnsiString TComboBox::Item(int index) const
{
    return vcl::ansiText(itemText(index));
}

void TComboBox::AddItem(const AnsiString& text)
{
    // Qt makes the first entry of an empty list current, which would also set the edit text.
    const int selected = currentIndex();
    const QString editText = currentText();
    addItem(vcl::displayText(text));
    if (currentIndex() != selected) {
        // For an empty list the index goes from -1 to 0 and back; the text follows last, since
        // changing the index overwrites it.
        setCurrentIndex(selected);
        setEditText(editText);
    }
}
