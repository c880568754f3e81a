#pragma once
// TComboBox: an editable pattern box whose edit text and list entries are code-page bytes. Adding
// to the list never selects an entry or changes the edit text.
#include "rtl/AnsiString.h"

#include <QComboBox>

class TComboBox : public QComboBox {
    Q_OBJECT
public:
    // Creates an empty editable box.
    explicit TComboBox(QWidget* parent = nullptr);

    // Returns the edit text.
    AnsiString Text() const;
    // Replaces the edit text; does nothing when the text equals the current one.
    void SetText(const AnsiString& text);
    // Empties the edit text, then the list; no entry stays selected.
    void Clear();
    // Returns the number of entries of the list.
    int ItemCount() const;
    // Returns the entry at the 0-based index of the list (index < ItemCount()).
    AnsiString Item(int index) const;
    // Appends text as the new last entry of the list.
    void AddItem(const AnsiString& text);
};
