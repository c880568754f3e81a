#pragma once
// TMemo: a multi-line text pane whose whole text is code-page bytes with CR LF between lines.
// The pane shows line breaks only, so it keeps the exact bytes last set and gives them back until
// the user edits it; an edited pane gives its lines joined with CR LF. Its selection shows only
// while it has the keyboard focus.
#include "rtl/AnsiString.h"
#include "rtl/SystemFileName.h"
#include "rtl/TStringList.h"

#include <QPlainTextEdit>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    // Creates an empty pane.
    explicit TMemo(QWidget* parent = nullptr);

    // Returns the whole text: the bytes last set, or the edited lines joined with CR LF; valid
    // until the pane changes.
    const AnsiString& Text() const;
    // Replaces the whole text; does nothing when the text equals the current one.
    void SetText(const AnsiString& text);
    // Empties the pane.
    void Clear();
    // Replaces the text with every string of lines, each followed by CR LF, in one redraw.
    void SetLines(const TStringList& lines);
    // Replaces the whole text with the file's, every line break made CR LF (LoadTextFile); the
    // pane stays as it was when the bytes are the same or the load fails.
    void LoadFromFile(const SystemFileName& fileName);
    // Writes the whole text to the file byte for byte (SaveTextFile).
    void SaveToFile(const SystemFileName& fileName) const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void replaceText(AnsiString text);
    void showSelection(bool shown);

    // The whole text; after an edit it is joined again from the lines when next asked for.
    mutable AnsiString bytes_;
    mutable bool edited_ = false;
};
