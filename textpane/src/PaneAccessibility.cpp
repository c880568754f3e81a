#include "PaneAccessibility.h"

#include "textpane/CharacterIndex.h"
#include "textpane/TextPane.h"

#include "codepage/cp936.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <utility>

namespace textpane {

namespace {

// An edit's text goes into its event up to this many characters: a bus message has a size limit
// (128 MiB by default), and a screen reader speaks the beginning only.
constexpr std::size_t eventTextLimit = 1024 * 1024;

int clampedInt(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

// Follows a pane's text in characters while the accessibility is active, and tells it of the
// pane's edits, caret moves and selections. A child of the pane: it lives as long.
class PaneText : public QObject {
public:
    explicit PaneText(TextPane& pane) : QObject(&pane), pane_(pane)
    {
        setObjectName(QStringLiteral("textpane_accessibility"));
        connect(&pane, &TextPane::textReplaced, this, &PaneText::replaced);
        connect(&pane, &TextPane::caretMoved, this, &PaneText::caretMoved);
    }

    static PaneText& of(TextPane& pane)
    {
        return *pane.findChild<PaneText*>(QStringLiteral("textpane_accessibility"), Qt::FindDirectChildrenOnly);
    }

    // Returns the character offsets, indexed on first use.
    const CharacterIndex& index()
    {
        if (!index_)
            index_.emplace(pane_.buffer());
        return *index_;
    }

    // Returns the pane's bytes in range as characters; a byte that does not decode and a zero
    // byte, which the bus cannot carry, are each one U+FFFD.
    QString characters(ByteRange range) const
    {
        std::string bytes;
        pane_.buffer().copy(range, bytes);
        std::u16string units = codepage::decode(bytes);
        for (char16_t& unit : units)
            if (unit == 0 || (unit >= codepage::undecodableBase && unit <= codepage::undecodableBase + 0xFF))
                unit = 0xFFFD;
        return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
    }

private:
    void replaced(std::size_t at, std::size_t removed, std::size_t inserted)
    {
        if (!QAccessible::isActive()) {
            index_.reset(); // built again when asked, for the text as it is then
            return;
        }
        if (removed == 0 && inserted == 0)
            return;
        // Without an index nobody has read the text in characters yet: its bytes stand for them.
        const std::size_t removedUnits = index_ ? index_->replaced(at, removed, inserted) : removed;
        const CharacterIndex& characters = index();
        const std::size_t position = characters.unitsBefore(at);
        const std::size_t insertedEnd = std::min(at + inserted, pane_.buffer().size());
        const QString insertedText =
            this->characters({at, std::min(insertedEnd, characters.offsetOf(position + eventTextLimit))});
        // What went is no longer there to read: as Qt's own edits do, it is told as spaces.
        const QString removedText(clampedInt(std::min(removedUnits, eventTextLimit)), QLatin1Char(' '));
        if (removed == 0) {
            QAccessibleTextInsertEvent event(&pane_, clampedInt(position), insertedText);
            QAccessible::updateAccessibility(&event);
        } else if (inserted == 0) {
            QAccessibleTextRemoveEvent event(&pane_, clampedInt(position), removedText);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(&pane_, clampedInt(position), removedText, insertedText);
            QAccessible::updateAccessibility(&event);
        }
    }

    void caretMoved()
    {
        if (!QAccessible::isActive())
            return;
        const CharacterIndex& characters = index();
        const int caret = clampedInt(characters.unitsBefore(pane_.caretPosition()));
        const ByteRange selected = pane_.selection();
        const std::pair<int, int> selection = {clampedInt(characters.unitsBefore(selected.begin)),
                                               clampedInt(characters.unitsBefore(selected.end))};
        if (selection != selection_) {
            selection_ = selection;
            QAccessibleTextSelectionEvent event(&pane_, selection.first, selection.second);
            event.setCursorPosition(caret);
            QAccessible::updateAccessibility(&event);
        }
        if (caret != caret_) {
            caret_ = caret;
            QAccessibleTextCursorEvent event(&pane_, caret);
            QAccessible::updateAccessibility(&event);
        }
    }

    TextPane& pane_;
    std::optional<CharacterIndex> index_;
    int caret_ = 0;
    std::pair<int, int> selection_ = {0, 0};
};

// The pane's accessible interface: an editable text, its offsets in characters.
class PaneInterface : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
public:
    explicit PaneInterface(TextPane* pane) : QAccessibleWidget(pane, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // The text interface.
    int characterCount() const override { return clampedInt(index().size()); }
    int cursorPosition() const override { return unitsOf(pane().caretPosition()); }
    void setCursorPosition(int position) override
    {
        const std::size_t offset = offsetOf(position);
        pane().select(offset, offset);
    }
    int selectionCount() const override { return pane().hasSelection() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !pane().hasSelection())
            return;
        *startOffset = unitsOf(pane().selection().begin);
        *endOffset = unitsOf(pane().selection().end);
    }
    // The pane has one selection: adding one replaces it.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            pane().select(pane().caretPosition(), pane().caretPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            pane().select(offsetOf(startOffset), offsetOf(endOffset));
    }
    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset >= endOffset)
            return {};
        return paneText().characters({offsetOf(startOffset), offsetOf(endOffset)});
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override
    {
        return textOf(unitAt(offset, boundary), startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override
    {
        const std::pair<int, int> at = unitAt(offset, boundary);
        if (at.first <= 0 || boundary == QAccessible::NoBoundary)
            return textOf({-1, -1}, startOffset, endOffset);
        return textOf(unitAt(at.first - 1, boundary), startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override
    {
        const std::pair<int, int> at = unitAt(offset, boundary);
        if (at.second < 0 || at.second >= characterCount() || boundary == QAccessible::NoBoundary)
            return textOf({-1, -1}, startOffset, endOffset);
        return textOf(unitAt(at.second, boundary), startOffset, endOffset);
    }
    QRect characterRect(int offset) const override
    {
        const std::size_t at = offsetOf(offset);
        const QRect left = pane().boundaryRect(at);
        if (left.isEmpty())
            return {};
        QRect box = left;
        if (at < pane().buffer().size()) {
            const QRect right = pane().boundaryRect(pane().buffer().nextCharacter(at));
            if (right.top() == left.top() && right.left() > left.left())
                box.setRight(right.left() - 1);
        }
        return QRect(pane().viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = pane().viewport()->mapFromGlobal(point);
        if (!pane().viewport()->rect().contains(local))
            return -1;
        return unitsOf(pane().offsetAt(local));
    }
    // The pane scrolls to follow its caret only: nothing else moves its view.
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // Plain text: no attributes anywhere.
        *startOffset = 0;
        *endOffset = characterCount();
        (void)offset;
        return {};
    }

    // The editable text interface.
    void deleteText(int startOffset, int endOffset) override
    {
        pane().replace({offsetOf(startOffset), offsetOf(endOffset)}, QString());
    }
    void insertText(int offset, const QString& text) override
    {
        const std::size_t at = offsetOf(offset);
        pane().replace({at, at}, text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        pane().replace({offsetOf(startOffset), offsetOf(endOffset)}, text);
    }

private:
    TextPane& pane() const { return *static_cast<TextPane*>(widget()); }
    PaneText& paneText() const { return PaneText::of(pane()); }
    const CharacterIndex& index() const { return paneText().index(); }
    int unitsOf(std::size_t offset) const { return clampedInt(index().unitsBefore(offset)); }
    std::size_t offsetOf(int units) const { return index().offsetOf(static_cast<std::size_t>(std::max(0, units))); }

    // Returns the stretch of the given kind that holds the character at offset, in characters;
    // {-1, -1} past the end.
    std::pair<int, int> unitAt(int offset, QAccessible::TextBoundaryType boundary) const
    {
        const int count = characterCount();
        if (boundary == QAccessible::NoBoundary)
            return {0, count};
        if (offset < 0 || offset >= count)
            return {-1, -1};
        if (boundary == QAccessible::CharBoundary)
            return {offset, offset + 1};
        const TextBuffer& buffer = pane().buffer();
        const std::size_t at = buffer.boundaryAtOrBefore(offsetOf(offset));
        ByteRange range;
        if (boundary == QAccessible::WordBoundary) {
            // A word with the spaces after it, as Ctrl+Right steps over it.
            range.end = buffer.nextWordStart(at);
            range.begin = std::min(at, buffer.previousWordStart(range.end));
        } else if (boundary == QAccessible::LineBoundary || boundary == QAccessible::SentenceBoundary) {
            // A row as the pane wraps it, with its line break when it ends a line. The pane knows
            // no sentences: a row stands for one, so that a line of many megabytes is never read
            // whole.
            range = pane().rowAt(at);
            const std::size_t line = buffer.lineOf(range.begin);
            if (range.end == buffer.lineEnd(line) && line + 1 < buffer.lineCount())
                range.end = buffer.lineStart(line + 1);
        } else {
            // A paragraph: the text's own line, with its line break.
            const std::size_t line = buffer.lineOf(at);
            range = {buffer.lineStart(line), line + 1 < buffer.lineCount() ? buffer.lineStart(line + 1) : buffer.size()};
        }
        return {unitsOf(range.begin), std::max(offset + 1, unitsOf(range.end))};
    }

    QString textOf(std::pair<int, int> range, int* startOffset, int* endOffset) const
    {
        *startOffset = range.first;
        *endOffset = range.second;
        if (range.first < 0)
            return {};
        return text(range.first, range.second);
    }
};

QAccessibleInterface* paneInterface(const QString&, QObject* object)
{
    if (auto* pane = qobject_cast<TextPane*>(object))
        return new PaneInterface(pane);
    return nullptr;
}

}

void attachAccessibility(TextPane& pane)
{
    static const bool installed = [] {
        QAccessible::installFactory(paneInterface);
        return true;
    }();
    (void)installed;
    new PaneText(pane);
}

}
