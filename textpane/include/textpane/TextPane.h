#pragma once
// TextPane: an editable view of a TextBuffer, as a plain multi-line edit behaves. It decodes and
// lays out only what is on screen, so a text of hundreds of megabytes, or one line of many
// megabytes, costs no more to show or edit than a screenful.
//
// Long lines wrap at the pane's width; the horizontal scroll bar has nothing to scroll. The vertical
// scroll bar counts bytes: its value is the offset of the top row's first byte, so a jump anywhere
// needs only the rows around that offset, never a layout of everything before it. A line of more
// than a few kilobytes is wrapped in stretches of its own, cut after a space where one is near.
//
// Bytes that are no character one can see stay in the text and show as small framed labels: a zero
// byte as "NUL", a byte that does not decode or a control character as its two hex digits ("FE").
// Typed and pasted text goes in as code-page bytes with every line break CR LF; a character the code
// page cannot hold becomes "?".
//
// Marks: stretches of the text a command found, kept in one sorted array of 8 bytes a mark and drawn
// only where they are on screen, with a background of their own (an empty one as a thin bar). They
// change nothing else, and go with the next edit or text: marks of the text before an edit say
// nothing sure of the text after it.
#include "textpane/Marks.h"
#include "textpane/TextBuffer.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPainter;

namespace textpane {

class TextPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Creates an empty pane with both scroll bars shown.
    explicit TextPane(QWidget* parent = nullptr);
    ~TextPane() override;

    // Returns the whole text, byte for byte; valid until the pane changes.
    const std::string& text() const;
    // Returns the text's model, for reading: its lines, characters and words.
    const TextBuffer& buffer() const;
    // Replaces the whole text, taken over without a copy: caret at the start, view at the top,
    // nothing to undo.
    void setText(std::string bytes);

    // Returns the number of lines: one more than the line breaks (CR LF, lone CR, lone LF).
    std::size_t lineCount() const;

    // Returns the caret's byte offset.
    std::size_t caretPosition() const;
    // Returns the 0-based line that holds offset (offset <= text().size()).
    std::size_t lineOf(std::size_t offset) const;
    // Returns the characters between the start of offset's line and offset.
    std::size_t columnOf(std::size_t offset) const;
    // Returns the selected bytes, from the selection's first byte to its end; empty at the caret
    // when nothing is selected.
    ByteRange selection() const;
    // Returns true when some text is selected.
    bool hasSelection() const;
    // Selects from anchor to caret (each taken to the character boundary at or before it) and
    // scrolls the caret into view.
    void select(std::size_t anchor, std::size_t caret);
    // Selects as select does, and shows the selection while the pane has no focus too, until the
    // caret moves again: for a stretch shown from elsewhere, while the focus stays there.
    void showSelected(std::size_t anchor, std::size_t caret);
    // Selects the whole text.
    void selectAll();
    // Replaces range (taken to the character boundaries at or before its ends) with text as a paste
    // puts it in, as an undoable edit of its own, the caret after it.
    void replace(ByteRange range, const QString& text);

    // Undoes the last edit.
    void undo();
    // Redoes the last undone edit.
    void redo();
    // Copies the selection to the clipboard and deletes it.
    void cut();
    // Copies the selection to the clipboard as Unicode text.
    void copy() const;
    // Replaces the selection with the clipboard's text.
    void paste();
    // Deletes the selection.
    void deleteSelection();

    // Returns the byte offset where the top row shown begins.
    std::size_t topPosition() const;
    // Returns the caret's rectangle in the viewport's coordinates; empty when its row is not shown.
    QRect caretRect() const;
    // Returns the number of rows the viewport shows in full (at least 1).
    int visibleRows() const;
    // Returns the row, as the pane wraps it, that holds offset: its first byte and where it ends
    // (before the line break of a line's last row).
    ByteRange rowAt(std::size_t offset) const;
    // Returns the rectangle of the character boundary at offset in the viewport's coordinates, as
    // tall as its row and 1 pixel wide; empty when its row is not shown.
    QRect boundaryRect(std::size_t offset) const;
    // Returns the character boundary nearest to a point of the viewport.
    std::size_t offsetAt(QPoint point) const;

    // Marks the stretches of marks, sorted by begin and not overlapping (each on character
    // boundaries), in place of the marks before; nothing else changes.
    void setMarks(Marks marks);
    // Returns the marks, in text order.
    const Marks& marks() const;
    // Selects mark index (index < marks().size()) as showSelected does, and scrolls it into view.
    void selectMark(std::size_t index);
    // Returns the index of the mark the selection is exactly, or marks().size().
    std::size_t selectedMark() const;
    // Returns the index of the mark after the selected one or the caret (forward), or before it,
    // going round at the ends; marks().size() without marks.
    std::size_t neighbourMark(bool forward) const;
    // Returns the index of the mark under point (viewport coordinates), or marks().size().
    std::size_t markAt(QPoint point) const;
    // Has describe(index) give the tooltip of the mark under the mouse, as plain text.
    void setMarkDescriber(std::function<QString(std::size_t)> describe);

    // Answers an input method: the caret's rectangle, and the text around the caret in characters.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // The text is about to change, by an edit or a new text: the bytes text() gave are still as
    // they were, for whoever reads them elsewhere to let go of them first.
    void aboutToChange();
    // The text changed, by an edit or a new text.
    void textChanged();
    // At `at`, `removed` bytes were replaced by `inserted` bytes (a new text: all of them), before
    // the caret moves to its place after the change.
    void textReplaced(std::size_t at, std::size_t removed, std::size_t inserted);
    // The caret or the selection's other end moved, by a key, the mouse, a selection made or an
    // edit (after textChanged).
    void caretMoved();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct View;
    struct Row;

    QMenu* createContextMenu();
    void copyAction();
    void updateFormat();
    void scrollAction(int action);
    bool navigate(QKeyEvent* event);
    bool editByKey(QKeyEvent* event);
    void replaceSelection(std::string_view bytes);
    void afterUndoOrRedo(ByteRange changed, std::size_t sizeBefore);
    void textEdited(std::size_t top, std::size_t caret);
    void moveCaret(std::size_t offset, bool extend, bool atRowEnd = false);
    void moveByRows(int rows, bool extend);
    void scrollToCaret();
    void scrollRows(int rows);
    std::size_t lastPageTop() const;
    void setTop(std::size_t offset);
    void updateScrollBars();
    void restartCaretBlink();
    Row rowAtPoint(QPoint point) const;
    QRect boundaryRect(std::size_t offset, bool atRowEnd, bool withPreedit) const;
    void paintMarks(QPainter& painter, const Row& row, QPointF origin) const;
    std::size_t offsetAtPoint(QPoint point, bool& atRowEnd) const;

    std::unique_ptr<TextBuffer> buffer_;
    std::unique_ptr<View> view_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    bool caretAtRowEnd_ = false; // a caret where a row wraps shows at that row's end
    qreal preferredX_ = -1;      // Up and Down keep to this x; -1: the caret's own
    std::size_t top_ = 0;
    QString preedit_;
    int preeditCursor_ = 0;
    bool selectionShown_ = false;
    bool selectionKept_ = false; // shown without the focus too (showSelected)
    bool caretShown_ = false;
    bool selecting_ = false;
    bool settingScrollBar_ = false;
    int wheelRemainder_ = 0;
    QBasicTimer caretBlink_;
    Marks marks_;
    std::function<QString(std::size_t)> describeMark_;
};

}
