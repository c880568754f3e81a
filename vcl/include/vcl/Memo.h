#pragma once
// TMemo: a multi-line text pane whose whole text is code-page bytes, held exactly as set or edited:
// a lone CR, a lone LF or a zero byte stays as it is, and an edit touches only the bytes it
// replaces (typed line breaks are CR LF). Its selection shows only while it has the keyboard focus.
#include "rtl/AnsiString.h"
#include "rtl/SystemFileName.h"
#include "rtl/TStringList.h"
#include "textpane/TextPane.h"
#include "vcl/StatusBar.h"

#include <QString>

#include <cstddef>
#include <functional>

class TMemo : public textpane::TextPane {
    Q_OBJECT
public:
    // Creates an empty pane.
    explicit TMemo(QWidget* parent = nullptr);

    // Returns the whole text, byte for byte; valid until the pane changes.
    const AnsiString& Text() const;
    // Replaces the whole text; does nothing, caret, selection and scroll position included, when
    // the text equals the current one.
    void SetText(const AnsiString& text);
    // The same, taking the text over without a copy.
    void SetText(AnsiString&& text);
    // Empties the pane.
    void Clear();
    // Replaces the text with every string of lines, each followed by CR LF.
    void SetLines(const TStringList& lines);
    // Replaces the whole text with the file's, every line break made CR LF (LoadTextFile); the
    // pane stays as it was when the bytes are the same or the load fails.
    void LoadFromFile(const SystemFileName& fileName);
    // Writes the whole text to the file byte for byte (SaveTextFile).
    void SaveToFile(const SystemFileName& fileName) const;
    // The same two, the file read or written on a worker thread (vcl::runInBackground) with its
    // progress and cancel button in bar; a cancelled load or save ends as a failed one.
    void LoadFromFile(const SystemFileName& fileName, TStatusBar& bar);
    void SaveToFile(const SystemFileName& fileName, TStatusBar& bar) const;

    // Has describe(index) give the tooltip, in code-page bytes, of the mark under the mouse.
    void SetMarkHints(std::function<AnsiString(std::size_t)> describe);

    // Replaces the whole text with the window description's, each of its line breaks made CR LF.
    void setPlainText(const QString& text);
};
