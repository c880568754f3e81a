/*
 * Shows and edits a buffer of code-page bytes in a wrapped, scrolling pane, with caret, selection,
 * marks and scroll position held as byte offsets into that buffer. Typing, input methods, paste
 * and deletion come down to replaceSelection, which changes the buffer, tells the segments which
 * offsets moved and ends in textEdited; undo and redo join it there, while setText resets the
 * state itself. A change that succeeds emits aboutToChange, textReplaced, textChanged and
 * caretMoved in that order. The segments turn offsets into laid-out rows, and top_ is the offset
 * at which the first visible row begins, so scrolling walks rows instead of adding up pixels.
 */
#include "textpane/TextPane.h"

#include "PaneAccessibility.h"
#include "Segments.h"

#include "codepage/cp936.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimerEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>

namespace textpane {

namespace {

using detail::RowRef;

constexpr int margin = 2;            // between the pane's edge and its text, either side
constexpr std::size_t imeContext = 256; // bytes either side of the caret an input method is told of
constexpr std::size_t copyStretch = 64 * 1024; // bytes decoded at a time for the clipboard
// The clipboard format of a pane's own copy: its exact code-page bytes, beside the Unicode text.
constexpr char paneBytesFormat[] = "application/x-sifmark-cp936";

// Copies the units. The cast relies on QChar being one 16-bit unit, the size of char16_t.
QString toQString(const std::u16string& units)
{
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

// Returns the code-page bytes of typed or pasted text: every line break CR LF, and a character the
// code page cannot hold (a pair of surrogates included) one "?".
std::string typedBytes(const QString& typed)
{
    std::u16string units;
    units.reserve(static_cast<std::size_t>(typed.size()));
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar unit = typed[i];
        const bool paired = unit.isHighSurrogate() && i + 1 < typed.size() && typed[i + 1].isLowSurrogate();
        // A CR takes the LF after it along, so "\r\n" stays one break, while "\n\r" is read as two
        // and gives "\r\n\r\n".
        if (unit == u'\r' || unit == u'\n') {
            if (unit == u'\r' && i + 1 < typed.size() && typed[i + 1] == u'\n')
                ++i;
            units += u"\r\n";
        } else if (paired) {
            // Both halves are consumed here, so a character beyond 16 bits leaves a single "?" and
            // no stray surrogate for the encoder.
            units += u'?';
            ++i;
        } else {
            units += unit.unicode();
        }
    }
    return codepage::encode(units);
}

// Returns true when Unicode text carries the units back to the same bytes through a paste: no byte
// that does not decode, no zero byte (other programs end the text there), no line break but CR LF.
bool unicodeKeeps(const std::u16string& units)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // Breaks are judged within these units alone: a CR as the last unit or an LF as the first
        // counts as a lone break.
        const bool loneBreak = (unit == u'\r' && (i + 1 == units.size() || units[i + 1] != u'\n')) ||
                               (unit == u'\n' && (i == 0 || units[i - 1] != u'\r'));
        // The 256 units from undecodableBase stand for bytes that did not decode, one unit for
        // each byte value.
        if (unit == 0 || loneBreak || (unit >= codepage::undecodableBase && unit <= codepage::undecodableBase + 0xFF))
            return false;
    }
    return true;
}

// Compares the segment's address, not its offsets, so both rows must come from the same set of
// segments with no edit in between.
bool sameRow(const RowRef& a, const RowRef& b) { return a.segment == b.segment && a.index == b.index; }

// The begin is widened before the addition, so the sum is taken in std::size_t even where the
// fields are narrower.
std::size_t markEnd(const Mark& mark) { return std::size_t{mark.begin} + mark.length; }

// A mark's background: a soft yellow under dark text, a dim amber under light text, as a search
// tool marks its finds; an empty mark's bar stronger, to be seen at two pixels.
QColor markColour(const QPalette& colours, bool bar)
{
    // Lightness runs from 0 to 255, so 128 splits dark from light backgrounds: a white base gives
    // the pale yellow, a black one the dim amber.
    const bool dark = colours.color(QPalette::Base).lightness() < 128;
    if (bar)
        return dark ? QColor(255, 196, 64) : QColor(200, 110, 0);
    return dark ? QColor(112, 88, 16) : QColor(255, 228, 120);
}

// Width of the bar that stands for an empty mark or an empty kept selection. It is drawn centred
// on the boundary, half of it to either side.
constexpr qreal barWidth = 2;

}

// What the display derives from the buffer, apart from the text itself.
struct TextPane::View {
    explicit View(const TextBuffer& buffer) : segments(buffer) {}
    detail::Segments segments;
    int shift = 0; // scroll bar values are byte offsets shifted right by this, to fit an int
};

// Adds nothing to RowRef, and being derived from it can be passed wherever the segments take a
// RowRef. As a struct and not an alias, it can be declared in the class and defined here.
struct TextPane::Row : RowRef {};

// The view is built from *buffer_, so the buffer has to be created first. Members are initialised
// in the order the class declares them, not in the order written here.
TextPane::TextPane(QWidget* parent)
    : QAbstractScrollArea(parent), buffer_(std::make_unique<TextBuffer>()), view_(std::make_unique<View>(*buffer_))
{
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute Qt sends the widget no input method events, and composed text such as
    // Chinese could not be entered.
    setAttribute(Qt::WA_InputMethodEnabled);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Rows wrap to the viewport's width. A vertical bar that came and went with the length of the
    // text would change that width, and with it the wrapping.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // Rows wrap to the width, so there is nothing to scroll sideways and the bar has an empty
    // range.
    horizontalScrollBar()->setRange(0, 0);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &TextPane::scrollAction);
    // Has to run before rows are counted or drawn: visibleRows divides by the row height that is
    // set here.
    updateFormat();
    attachAccessibility(*this);
}

// Defined where View is a complete type, which std::unique_ptr needs in order to delete it.
TextPane::~TextPane() = default;

const std::string& TextPane::text() const { return buffer_->text(); }

const TextBuffer& TextPane::buffer() const { return *buffer_; }

void TextPane::setText(std::string bytes)
{
    // Read before the buffer is overwritten, since textReplaced reports the old length as removed.
    const std::size_t removed = buffer_->size();
    emit aboutToChange();
    buffer_->setText(std::move(bytes));
    emit textReplaced(0, removed, buffer_->size());
    marks_ = {};
    selectionKept_ = false;
    preedit_.clear();
    // The segments are told of the empty composition as well, so that no preedit text is laid out
    // at an offset of the old text.
    view_->segments.setPreedit(0, preedit_);
    view_->segments.clear();
    caret_ = anchor_ = top_ = 0;
    caretAtRowEnd_ = false;
    // A negative value means that no x is remembered for moving up and down; moveByRows then
    // measures it from the caret.
    preferredX_ = -1;
    updateScrollBars();
    viewport()->update();
    // The text first: whoever follows the caret must not take it for a move in the old text.
    emit textChanged();
    emit caretMoved();
}

std::size_t TextPane::lineCount() const { return buffer_->lineCount(); }

std::size_t TextPane::caretPosition() const { return caret_; }

// The anchor is where the selection began and may lie after the caret. Anchor 9 with caret 4 gives
// {4, 9}.
ByteRange TextPane::selection() const { return {std::min(anchor_, caret_), std::max(anchor_, caret_)}; }

bool TextPane::hasSelection() const { return anchor_ != caret_; }

// Takes offsets from outside, so both are cut to the text's size and moved back to a character
// boundary. The anchor is set first because moveCaret, told to extend, leaves it alone and then
// emits caretMoved, by which time both ends have to be right.
void TextPane::select(std::size_t anchor, std::size_t caret)
{
    const auto boundary = [this](std::size_t offset) {
        return buffer_->boundaryAtOrBefore(std::min(offset, buffer_->size()));
    };
    anchor_ = boundary(anchor);
    moveCaret(boundary(caret), true);
}

void TextPane::showSelected(std::size_t anchor, std::size_t caret)
{
    select(anchor, caret);
    // Set after select, because moveCaret clears the flag. The repaint that moveCaret asks for is
    // merely scheduled, so it still finds the flag set.
    selectionKept_ = true;
}

std::size_t TextPane::lineOf(std::size_t offset) const { return buffer_->lineOf(offset); }

// Counts characters from the start of the line, from zero, so the cost grows with the distance to
// that start. With characters at 10, 12 and 13 in a line that starts at 10, offset 13 is column 2.
std::size_t TextPane::columnOf(std::size_t offset) const
{
    std::size_t characters = 0;
    for (std::size_t at = buffer_->lineStart(buffer_->lineOf(offset)); at < offset; at = buffer_->nextCharacter(at))
        ++characters;
    return characters;
}

// Sets the state directly instead of through moveCaret, which would scroll to the end of the text;
// here the view stays where it is.
void TextPane::selectAll()
{
    selectionKept_ = false;
    anchor_ = 0;
    caret_ = buffer_->size();
    caretAtRowEnd_ = false;
    buffer_->closeUndoStep();
    viewport()->update();
    emit caretMoved();
}

// Selects the range and replaces it the way typing would, so the caret ends up after the new text.
// The range may be given backwards, as selection() puts its ends in order.
void TextPane::replace(ByteRange range, const QString& text)
{
    const auto boundary = [this](std::size_t offset) {
        return buffer_->boundaryAtOrBefore(std::min(offset, buffer_->size()));
    };
    anchor_ = boundary(range.begin);
    caret_ = boundary(range.end);
    // Closing the undo step before and after makes the replacement a step of its own, not joined
    // with typing on either side.
    buffer_->closeUndoStep();
    replaceSelection(typedBytes(text));
    buffer_->closeUndoStep();
}

void TextPane::undo()
{
    if (!buffer_->canUndo())
        return;
    // The buffer returns just the range the step's text now covers. The length it replaced is
    // worked out from this size, so it has to be taken before the step is carried out.
    const std::size_t sizeBefore = buffer_->size();
    emit aboutToChange();
    afterUndoOrRedo(buffer_->undo(), sizeBefore);
}

void TextPane::redo()
{
    if (!buffer_->canRedo())
        return;
    const std::size_t sizeBefore = buffer_->size();
    emit aboutToChange();
    afterUndoOrRedo(buffer_->redo(), sizeBefore);
}

// Finishes undo and redo alike. Example: undoing a paste of 5 bytes over 2 takes the size from 100
// to 97 and changed is 2 bytes long, so removed is 2 + 100 - 97 = 5.
void TextPane::afterUndoOrRedo(ByteRange changed, std::size_t sizeBefore)
{
    // The whole layout goes, unlike in replaceSelection, which drops the touched lines and shifts
    // the rest.
    view_->segments.clear();
    // The step's text now covers changed; what it replaced was as long as the size says.
    const std::size_t removed = changed.end - changed.begin + sizeBefore - buffer_->size();
    emit textReplaced(changed.begin, removed, changed.end - changed.begin);
    textEdited(top_, changed.end);
}

// Without a selection neither call does anything, so the clipboard keeps what it held.
void TextPane::cut()
{
    copy();
    deleteSelection();
}

void TextPane::copy() const
{
    if (!hasSelection())
        return;
    // Decoded a stretch at a time straight into the clipboard's text: a copy of many megabytes then
    // touches little more memory than its Unicode text needs.
    const ByteRange selected = selection();
    QString text;
    // One- and two-byte characters give no more units than bytes, so this is room enough and the
    // string need not grow as stretches are appended.
    text.reserve(static_cast<qsizetype>(selected.end - selected.begin));
    bool exact = true;
    std::string piece;
    for (std::size_t begin = selected.begin; begin < selected.end;) {
        // A stretch ends on a character boundary, so that no two-byte character is split between
        // two decodes; the last takes whatever remains. A selection of 150000 bytes goes in about
        // 65536, 65536 and 18928.
        const std::size_t end = selected.end - begin <= copyStretch ? selected.end : buffer_->boundaryAtOrBefore(begin + copyStretch);
        buffer_->copy({begin, end}, piece);
        const std::u16string units = codepage::decode(piece);
        exact = exact && unicodeKeeps(units);
        text.append(QStringView(units.data(), static_cast<qsizetype>(units.size())));
        begin = end;
    }
    auto copied = std::make_unique<QMimeData>();
    copied->setText(text);
    // The second format is added just when the Unicode text would not come back as the same bytes.
    // Ordinary text goes without it, and paste then encodes the Unicode form.
    if (!exact) {
        // The pane takes its own copy back byte for byte.
        buffer_->copy(selected, piece);
        copied->setData(QString::fromLatin1(paneBytesFormat), QByteArray(piece.data(), static_cast<qsizetype>(piece.size())));
    }
    // The clipboard takes ownership of the data, hence the release.
    QGuiApplication::clipboard()->setMimeData(copied.release());
}

void TextPane::paste()
{
    const QMimeData* pasted = QGuiApplication::clipboard()->mimeData();
    if (!pasted)
        return;
    // Closed here and again after the replacement, so that one undo takes back the paste and
    // nothing typed around it.
    buffer_->closeUndoStep();
    // The exact bytes are preferred to the text and go in unconverted: typedBytes would turn a
    // lone CR or LF into CR LF and could not restore bytes that do not decode.
    if (pasted->hasFormat(QString::fromLatin1(paneBytesFormat))) {
        const QByteArray bytes = pasted->data(QString::fromLatin1(paneBytesFormat));
        // The view points into bytes, which stays alive until replaceSelection has returned.
        replaceSelection(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } else if (pasted->hasText()) {
        replaceSelection(typedBytes(pasted->text()));
    }
    buffer_->closeUndoStep();
}

void TextPane::deleteSelection()
{
    // An empty selection must stop here: replaceSelection would still emit its signals and drop
    // the marks for an edit that changes nothing.
    if (hasSelection())
        replaceSelection({});
}

// The marks must be sorted so that both their begins and their ends ascend, because the lookups
// below use binary searches on either. Their offsets belong to the present text, which is why an
// edit or setText drops them.
void TextPane::setMarks(Marks marks)
{
    marks_ = std::move(marks);
    viewport()->update();
}

const Marks& TextPane::marks() const { return marks_; }

void TextPane::selectMark(std::size_t index)
{
    // An index out of range throws std::out_of_range, so the "no mark" value of selectedMark or
    // markAt must not be passed on.
    const Mark& mark = marks_.at(index);
    showSelected(mark.begin, markEnd(mark));
}

// Finds the mark that the selection covers exactly, or returns the number of marks for none. With
// an empty mark at 5 and another from 5 to 8, a selection of 5 to 8 passes over the first and
// gives the second.
std::size_t TextPane::selectedMark() const
{
    const ByteRange selected = selection();
    // An empty mark may stand at the start of another.
    for (auto mark = std::partition_point(marks_.begin(), marks_.end(),
                                          [&selected](const Mark& m) { return m.begin < selected.begin; });
         mark != marks_.end() && mark->begin == selected.begin; ++mark)
        if (markEnd(*mark) == selected.end)
            return static_cast<std::size_t>(mark - marks_.begin());
    return marks_.size();
}

// Steps from the selected mark, or from the caret if no mark is selected, and wraps round at both
// ends. With marks at 10, 20 and 30 and the caret at 25, forward gives index 2 and backward index
// 1; with the caret at 35, forward wraps to 0. The count is added before 1 is subtracted so that
// the unsigned index cannot drop below zero.
std::size_t TextPane::neighbourMark(bool forward) const
{
    const std::size_t count = marks_.size();
    if (count == 0)
        return count;
    const std::size_t selected = selectedMark();
    if (selected < count)
        return forward ? (selected + 1) % count : (selected + count - 1) % count;
    // The first mark at or after the caret, or the last one before it.
    const auto after = static_cast<std::size_t>(
        std::partition_point(marks_.begin(), marks_.end(), [this](const Mark& m) { return m.begin < caret_; }) -
        marks_.begin());
    if (forward)
        return after % count;
    return (after + count - 1) % count;
}

// Returns the mark under a point of the viewport, or the number of marks for none. A mark that
// holds the character there wins over an empty mark at the nearest boundary.
std::size_t TextPane::markAt(QPoint point) const
{
    if (marks_.empty() || buffer_->size() == 0)
        return marks_.size();
    bool atRowEnd = false;
    const std::size_t nearest = offsetAtPoint(point, atRowEnd);
    // The character under the mouse: the one before the nearest boundary when the mouse is left of it.
    const Row row = rowAtPoint(point);
    std::size_t under = nearest;
    if (under > 0 && (under == buffer_->size() || point.x() - margin < row.segment->xOf(under, row.index)))
        under = buffer_->previousCharacter(under);
    // Ends are exclusive: a mark from 4 to 6 holds the characters at 4 and 5, and for 6 the search
    // goes on to the next mark.
    const auto holding = std::partition_point(marks_.begin(), marks_.end(),
                                              [under](const Mark& m) { return markEnd(m) <= under; });
    if (holding != marks_.end() && holding->begin <= under && holding->length > 0)
        return static_cast<std::size_t>(holding - marks_.begin());
    // An empty mark where the nearest boundary is, within a few pixels.
    const auto empty = std::partition_point(marks_.begin(), marks_.end(),
                                            [nearest](const Mark& m) { return m.begin < nearest; });
    if (empty != marks_.end() && empty->begin == nearest && empty->length == 0 &&
        std::abs(point.x() - margin - row.segment->xOf(nearest, row.index)) <= 4)
        return static_cast<std::size_t>(empty - marks_.begin());
    return marks_.size();
}

void TextPane::setMarkDescriber(std::function<QString(std::size_t)> describe) { describeMark_ = std::move(describe); }

bool TextPane::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Without a describer the index is the number of marks, which reads as "no mark" below.
        // The event comes to the viewport, so its position is already in the coordinates markAt
        // takes.
        const std::size_t mark = describeMark_ ? markAt(help->pos()) : marks_.size();
        // Shown as plain text whatever it holds: a text's "<b>" is no markup.
        if (mark < marks_.size())
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("<p style='white-space:pre'>%1</p>")
                                   .arg(describeMark_(mark).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))),
                               viewport());
        else
            QToolTip::hideText();
        // Taken as handled even with no mark there, so the base class does not look for a tool tip
        // of its own.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

std::size_t TextPane::topPosition() const { return top_; }

// Counts whole rows: a height of 100 with rows of 18 gives 5, though part of a sixth is painted.
// At least 1, so that paging still moves in a very low pane.
int TextPane::visibleRows() const
{
    return std::max(1, static_cast<int>(viewport()->height() / view_->segments.format().rowHeight));
}

QRect TextPane::caretRect() const { return boundaryRect(caret_, caretAtRowEnd_, true); }

// For offsets from outside: cut to the text and moved back to a boundary, at the start of the
// following row where a row wraps, and without regard to text being composed.
QRect TextPane::boundaryRect(std::size_t offset) const
{
    return boundaryRect(buffer_->boundaryAtOrBefore(std::min(offset, buffer_->size())), false, false);
}

// Finds the place by walking down from the top row and counting, so the cost depends on the rows
// in view and not on the size of the text. An offset outside the view gives an empty rectangle.
QRect TextPane::boundaryRect(std::size_t offset, bool atRowEnd, bool withPreedit) const
{
    detail::Segments& segments = view_->segments;
    const RowRef wanted = segments.rowAt(offset, atRowEnd);
    // The walk below goes forward from the top row and could not meet a row above it.
    if (wanted.begin() < top_)
        return {};
    RowRef row = segments.rowAt(top_);
    const qreal rowHeight = segments.format().rowHeight;
    // Rounded up, unlike visibleRows, so that a row partly visible at the bottom still has a
    // rectangle.
    const int rows = static_cast<int>(std::ceil(viewport()->height() / rowHeight));
    for (int shown = 0; shown < rows; ++shown) {
        if (sameRow(row, wanted)) {
            const detail::Segment& segment = *row.segment;
            // While text is being composed in this segment, the caret stands inside the
            // composition, which has no byte offsets of its own; its place is counted in layout
            // units from where the preedit begins.
            const qreal x = withPreedit && segment.preeditUnit >= 0 && !preedit_.isEmpty()
                                ? row.line().cursorToX(segment.preeditUnit + preeditCursor_)
                                : segment.xOf(offset, row.index);
            return QRect(margin + static_cast<int>(x), static_cast<int>(shown * rowHeight), 1,
                         static_cast<int>(rowHeight));
        }
        if (!segments.next(row))
            break;
    }
    return {};
}

ByteRange TextPane::rowAt(std::size_t offset) const
{
    const RowRef row = view_->segments.rowAt(buffer_->boundaryAtOrBefore(std::min(offset, buffer_->size())));
    return {row.begin(), row.end()};
}

std::size_t TextPane::offsetAt(QPoint point) const
{
    bool atRowEnd = false;
    return offsetAtPoint(point, atRowEnd);
}

bool TextPane::event(QEvent* event)
{
    // Editing keys belong to the pane, not to a shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        // When a ShortcutOverride is accepted, Qt delivers the key as an ordinary key press, which
        // reaches editByKey, instead of firing a shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        // The same test as editByKey uses for typed text, so a shortcut on a plain letter cannot
        // take that letter from the pane.
        const bool plainText = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        for (QKeySequence::StandardKey standard : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                                   QKeySequence::Undo, QKeySequence::Redo, QKeySequence::SelectAll,
                                                   QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord})
            if (key->matches(standard))
                event->accept();
        if (plainText)
            event->accept();
        if (event->isAccepted())
            return true;
    }
    return QAbstractScrollArea::event(event);
}

void TextPane::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateFormat();
    QAbstractScrollArea::changeEvent(event);
}

void TextPane::updateFormat()
{
    detail::SegmentFormat format;
    format.font = font();
    const QFontMetricsF metrics(format.font);
    // Chinese text draws with a fallback font of its own: rows make room for both.
    QTextLayout probe(QStringLiteral("Ag\u4E2D"), format.font);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(1000);
    probe.endLayout();
    // Ascent and descent are rounded up separately, so rows are a whole number of pixels high.
    // With 14.2 and 3.6 from the font and 15.1 and 4.3 from the probe, the ascent is 16 and the
    // row 21.
    format.ascent = std::ceil(std::max(metrics.ascent(), line.ascent()));
    format.rowHeight = format.ascent + std::ceil(std::max(metrics.descent(), line.descent()));
    // Held to at least 8, so that a very narrow pane still has a positive width to wrap to.
    // resizeEvent compares against this same expression, and the two must stay alike.
    format.width = std::max(8, viewport()->width() - 2 * margin);
    format.tabStop = 8 * metrics.averageCharWidth();
    view_->segments.setFormat(format);
    // After wrapping anew, the old top may lie in the middle of a row; it goes back to the start
    // of the row that now holds it.
    top_ = view_->segments.rowAt(top_).begin();
    updateScrollBars();
    viewport()->update();
}

void TextPane::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes the wrapping, so the format is set again. A new height changes just how
    // many rows fit, which the scroll bar and the last top position depend on.
    if (std::max(8, viewport()->width() - 2 * margin) != static_cast<int>(view_->segments.format().width))
        updateFormat();
    else
        updateScrollBars();
}

void TextPane::paintEvent(QPaintEvent*)
{
    detail::Segments& segments = view_->segments;
    // Comes before the first row is looked up, because a RowRef points into a segment and must not
    // be held across changes to the segments.
    segments.trim();
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Text));
    const qreal rowHeight = segments.format().rowHeight;
    const qreal height = viewport()->height();
    // A stretch selected from elsewhere (the other pane, a key of the window) shows while the
    // focus stays there.
    const ByteRange selected = selection();
    // selectionShown_ follows the focus; selectionKept_ is set by showSelected and lasts until the
    // caret moves, the text changes or everything is selected.
    const bool showSelection = (selectionShown_ || selectionKept_) && hasSelection();
    QTextCharFormat selectedFormat;
    selectedFormat.setBackground(colours.brush(QPalette::Highlight));
    selectedFormat.setForeground(colours.brush(QPalette::HighlightedText));
    QColor frame = colours.color(QPalette::Text);
    frame.setAlpha(140);

    RowRef row = segments.rowAt(top_);
    // One turn paints one segment, that is all its rows that fall in the view, not a single row.
    for (qreal y = 0; y < height;) {
        const detail::Segment& segment = *row.segment;
        const int first = row.index;
        // The segment's rows from the first one shown, cut to what the remaining height can hold:
        // with 40 pixels left and rows of 18 that is 3, the last one partly visible.
        const int count = std::min(segment.rowCount() - first, static_cast<int>(std::ceil((height - y) / rowHeight)));
        // The layout is placed by its row 0, which lies above the viewport when the segment is
        // entered further down: with first 2, y 0 and rows of 18, the origin is at -36.
        const QPointF origin(margin, y - first * rowHeight);
        // Marks go down before the layout is drawn, so that the text and the selection lie on top
        // of them.
        for (int index = first; index < first + count; ++index)
            paintMarks(painter, Row{{&segment, index}}, origin);
        QList<QTextLayout::FormatRange> selections;
        if (showSelection && selected.begin < segment.end && selected.end > segment.begin) {
            // The selection may run past the segment at either end, so both ends are held to it
            // before they are turned into layout units.
            const int from = segment.unitOf(std::max(selected.begin, segment.begin));
            const int to = segment.unitOf(std::min(selected.end, segment.end));
            selections.push_back({from, to - from, selectedFormat});
        }
        segment.layout.draw(&painter, origin, selections, QRectF(0, y, viewport()->width(), count * rowHeight));
        painter.save();
        painter.setPen(frame);
        // A label is a run of units in the layout that gets a frame. Labels on rows outside the
        // painted ones are skipped, as the clip given to draw does not apply to these rectangles.
        for (const auto& [unit, units] : segment.labels) {
            const QTextLine line = segment.layout.lineForTextPosition(unit);
            if (line.lineNumber() < first || line.lineNumber() >= first + count)
                continue;
            const qreal left = origin.x() + line.cursorToX(unit);
            const qreal right = origin.x() + line.cursorToX(unit + units);
            const qreal top = origin.y() + line.lineNumber() * rowHeight;
            // The half pixels put the one-pixel pen on pixel centres, which keeps the frame sharp.
            painter.drawRect(QRectF(left + 0.5, top + 1.5, right - left - 1, rowHeight - 3));
        }
        painter.restore();
        y += count * rowHeight;
        // Moves to the last row painted, so that next leads into the following segment. If the
        // view ended within this segment, y has reached the height and the loop stops.
        row.index = first + count - 1;
        if (!segments.next(row))
            break;
    }
    if (hasFocus() && caretShown_)
        painter.fillRect(caretRect(), colours.color(QPalette::Text));
    if (selectionKept_ && !hasFocus() && !hasSelection()) {
        // An empty stretch: its place, as a bar in the selection's colour.
        const QRect at = caretRect();
        if (!at.isEmpty())
            painter.fillRect(QRectF(at.x() - barWidth / 2, at.y(), barWidth, at.height()), colours.color(QPalette::Highlight));
    }
}

// Paints the parts of marks that fall in one row; a mark across several rows is put together from
// one call for each row.
void TextPane::paintMarks(QPainter& painter, const Row& row, QPointF origin) const
{
    if (marks_.empty())
        return;
    const detail::Segment& segment = *row.segment;
    const std::size_t rowBegin = row.begin();
    const std::size_t rowEnd = row.end();
    // At a wrap the row's end is also the start of the next row, but at a line's end the boundary
    // belongs to this row alone. An empty mark there is therefore drawn here in the second case
    // and left to the next row in the first.
    const bool lastOfLine = row.index + 1 == segment.rowCount() && segment.endsLine;
    const qreal height = view_->segments.format().rowHeight;
    const qreal top = origin.y() + row.index * height;
    // Offsets are held to the row: in a row from 20 to 40, a mark from 35 to 60 is painted from 35
    // to 40, and the rows after it paint the rest.
    const auto xAt = [&](std::size_t offset) { return origin.x() + segment.xOf(std::clamp(offset, rowBegin, rowEnd), row.index); };
    // The first mark that ends in the row or after it; an empty one at its start counts.
    auto mark = std::partition_point(marks_.begin(), marks_.end(), [rowBegin](const Mark& m) {
        return markEnd(m) < rowBegin || (m.length > 0 && markEnd(m) == rowBegin);
    });
    for (; mark != marks_.end() && (mark->begin < rowEnd || (mark->begin == rowEnd && lastOfLine)); ++mark) {
        if (mark->length == 0) {
            if (mark->begin == rowEnd && !lastOfLine)
                continue; // it shows at the start of the next row
            painter.fillRect(QRectF(xAt(mark->begin) - barWidth / 2, top, barWidth, height), markColour(palette(), true));
            continue;
        }
        // A match right after another begins a pixel later, so that the two show as two.
        const bool touching = mark != marks_.begin() && markEnd(*(mark - 1)) == mark->begin && (mark - 1)->length > 0;
        // No gap is needed at the start of a row, since the mark before then ended on the row
        // above.
        const qreal left = xAt(mark->begin) + (touching && mark->begin > rowBegin ? 1 : 0);
        qreal right = xAt(markEnd(*mark));
        // A line break in a mark shows as a little room after the row's text.
        if (lastOfLine && markEnd(*mark) > rowEnd)
            right += height / 3;
        painter.fillRect(QRectF(left, top, right - left, height), markColour(palette(), false));
    }
}

void TextPane::scrollContentsBy(int, int dy)
{
    // The scroll bar was dragged, clicked beside its handle, or moved by a step we made.
    if (settingScrollBar_ || dy == 0)
        return;
    // The value is a byte offset without its low bits, so shifting back gives a place at or a
    // little before the one meant: with a shift of 1, value 1500000000 stands for offset
    // 3000000000. The top then becomes the start of the row that holds it.
    const std::size_t offset = static_cast<std::size_t>(verticalScrollBar()->value()) << view_->shift;
    top_ = view_->segments.rowAt(std::min(offset, buffer_->size())).begin();
    viewport()->update();
}

void TextPane::scrollAction(int action)
{
    // A page is one row less than is visible, so that one row of the old view stays as a guide: 20
    // visible rows scroll by 19.
    const int page = std::max(1, visibleRows() - 1);
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: scrollRows(1); break;
    case QAbstractSlider::SliderSingleStepSub: scrollRows(-1); break;
    case QAbstractSlider::SliderPageStepAdd: scrollRows(page); break;
    case QAbstractSlider::SliderPageStepSub: scrollRows(-page); break;
    default: return; // a drag or a jump: scrollContentsBy follows the value
    }
    // Steps count rows, not the bytes the scroll bar counts: the handle goes where the rows went.
    settingScrollBar_ = true;
    // Qt takes the slider position as the bar's value once this slot returns. Left alone, that
    // would be Qt's own step in bytes, and the view would jump away from the row just reached.
    verticalScrollBar()->setSliderPosition(static_cast<int>(top_ >> view_->shift));
    settingScrollBar_ = false;
}

void TextPane::keyPressEvent(QKeyEvent* event)
{
    view_->segments.trim();
    if (navigate(event) || editByKey(event))
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

// Returns true for a movement key even where the caret has nowhere to go, such as Left at offset
// 0, so that the key is not passed on to the parent.
bool TextPane::navigate(QKeyEvent* event)
{
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool byWord = event->modifiers() & Qt::ControlModifier;
    if (event->modifiers() & Qt::AltModifier)
        return false;
    const TextBuffer& buffer = *buffer_;
    switch (event->key()) {
    case Qt::Key_Left:
        // Without Shift a selection collapses to its edge instead of moving on from the caret:
        // with 4 to 9 selected, Left goes to 4, and Right to 9.
        if (hasSelection() && !extend)
            moveCaret(selection().begin, false);
        else if (caret_ > 0)
            moveCaret(byWord ? buffer.previousWordStart(caret_) : buffer.previousCharacter(caret_), extend);
        return true;
    case Qt::Key_Right:
        if (hasSelection() && !extend)
            moveCaret(selection().end, false);
        else if (caret_ < buffer.size())
            moveCaret(byWord ? buffer.nextWordStart(caret_) : buffer.nextCharacter(caret_), extend);
        return true;
    case Qt::Key_Up: moveByRows(-1, extend); return true;
    case Qt::Key_Down: moveByRows(1, extend); return true;
    case Qt::Key_PageUp:
        // The view scrolls first and the caret then moves by the same number of rows, so it keeps
        // its height in the pane and moveCaret finds it in view.
        scrollRows(-std::max(1, visibleRows() - 1));
        moveByRows(-std::max(1, visibleRows() - 1), extend);
        return true;
    case Qt::Key_PageDown:
        scrollRows(std::max(1, visibleRows() - 1));
        moveByRows(std::max(1, visibleRows() - 1), extend);
        return true;
    case Qt::Key_Home:
        if (byWord)
            moveCaret(0, extend);
        else
            moveCaret(view_->segments.rowAt(caret_, caretAtRowEnd_).begin(), extend);
        return true;
    case Qt::Key_End:
        if (byWord) {
            moveCaret(buffer.size(), extend);
        } else {
            const RowRef row = view_->segments.rowAt(caret_, caretAtRowEnd_);
            // At a wrap the end of this row and the start of the next are the same offset. The
            // flag keeps the caret drawn at the end of this row; without it End would seem to jump
            // to the row below. A row counts as wrapped too when the line goes on in another
            // segment.
            const bool wraps = row.index + 1 < row.segment->rowCount() || !row.segment->endsLine;
            moveCaret(row.end(), extend, wraps);
        }
        return true;
    default: return false;
    }
}

bool TextPane::editByKey(QKeyEvent* event)
{
    const TextBuffer& buffer = *buffer_;
    // Key sequences are tested before single keys: where Ctrl+Backspace deletes a word, its key()
    // is still Key_Backspace, and the later branch would take one character instead.
    if (event->matches(QKeySequence::Undo))
        undo();
    else if (event->matches(QKeySequence::Redo))
        redo();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        // With nothing selected, the anchor is moved to make a selection of what is to go.
        // deleteSelection then serves both cases, and does nothing if the anchor has stayed at the
        // caret.
        if (!hasSelection())
            anchor_ = buffer.previousWordStart(caret_);
        deleteSelection();
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!hasSelection())
            anchor_ = buffer.nextWordStart(caret_);
        deleteSelection();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        replaceSelection("\r\n");
    else if (event->key() == Qt::Key_Backspace) {
        if (!hasSelection() && caret_ > 0)
            anchor_ = buffer.previousCharacter(caret_);
        deleteSelection();
    } else if (event->key() == Qt::Key_Delete) {
        if (!hasSelection() && caret_ < buffer.size())
            anchor_ = buffer.nextCharacter(caret_);
        deleteSelection();
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        replaceSelection(typedBytes(event->text()));
    else
        return false;
    return true;
}

void TextPane::inputMethodEvent(QInputMethodEvent* event)
{
    // The committed text goes in before the new preedit is set, because the edit moves the caret
    // and the preedit is shown there. Starting to compose over a selection comes here with an
    // empty commit, which deletes the selection.
    if (!event->commitString().isEmpty() || (!event->preeditString().isEmpty() && hasSelection()))
        replaceSelection(typedBytes(event->commitString()));
    preedit_ = event->preeditString();
    // The caret stands at the end of the composition unless the input method names another place.
    // The preedit is handed to the segments for display and does not enter the buffer until it is
    // committed.
    preeditCursor_ = static_cast<int>(preedit_.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes())
        if (attribute.type == QInputMethodEvent::Cursor)
            preeditCursor_ = attribute.start;
    view_->segments.setPreedit(caret_, preedit_);
    scrollToCaret();
    viewport()->update();
    event->accept();
}

QVariant TextPane::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const TextBuffer& buffer = *buffer_;
    // The input method sees the caret's line, a little either side of the caret.
    const std::size_t line = buffer.lineOf(caret_);
    // The inner minimum keeps the unsigned subtraction from wrapping near the start of the text.
    // In a line that starts at 1000, a caret at 1100 gives a begin of 1000, and one at 2000 gives
    // 1744, moved back to a boundary if need be.
    const std::size_t begin = buffer.boundaryAtOrBefore(std::max(buffer.lineStart(line), caret_ - std::min(caret_, imeContext)));
    const std::size_t end = buffer.boundaryAtOrBefore(std::min(buffer.lineEnd(line), caret_ + imeContext));
    const auto decoded = [&buffer](ByteRange range) {
        std::string bytes;
        buffer.copy(range, bytes);
        return codepage::decode(bytes);
    };
    // Input methods count in UTF-16 units, not bytes. Positions start from begin, as the
    // surrounding text does, so the two agree; an anchor outside that stretch is held to its
    // nearer end.
    const auto unitsTo = [&](std::size_t offset) {
        return static_cast<int>(decoded({begin, std::clamp(offset, begin, end)}).size());
    };
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImHints: return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImFont: return font();
    case Qt::ImCursorRectangle:
    // caretRect is relative to the viewport, while Qt asks for a rectangle relative to the widget.
    case Qt::ImAnchorRectangle: return QRect(caretRect().translated(viewport()->pos()));
    case Qt::ImCursorPosition: return unitsTo(caret_);
    case Qt::ImAnchorPosition: return unitsTo(anchor_);
    case Qt::ImSurroundingText: return toQString(decoded({begin, end}));
    case Qt::ImTextBeforeCursor: return toQString(decoded({begin, caret_}));
    case Qt::ImTextAfterCursor: return toQString(decoded({caret_, end}));
    case Qt::ImCurrentSelection: {
        const ByteRange selected = selection();
        return toQString(decoded({selected.begin, std::min(selected.end, selected.begin + 4 * imeContext)}));
    }
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// A point above the viewport gives the top row, and one below the text the last row, as the walk
// stops when there is no next row. With rows of 18, y 50 is two rows down.
TextPane::Row TextPane::rowAtPoint(QPoint point) const
{
    detail::Segments& segments = view_->segments;
    Row row{segments.rowAt(top_)};
    const int steps = std::max(0, static_cast<int>(point.y() / segments.format().rowHeight));
    for (int step = 0; step < steps && segments.next(row); ++step) {
    }
    return row;
}

// The flag goes with the offset to moveCaret, because at a wrap one offset fits the end of one row
// and the start of the next.
std::size_t TextPane::offsetAtPoint(QPoint point, bool& atRowEnd) const
{
    const Row row = rowAtPoint(point);
    return row.segment->offsetAt(row.index, point.x() - margin, atRowEnd);
}

void TextPane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    bool atRowEnd = false;
    const std::size_t offset = offsetAtPoint(event->position().toPoint(), atRowEnd);
    moveCaret(offset, event->modifiers() & Qt::ShiftModifier, atRowEnd);
    selecting_ = true;
}

void TextPane::mouseMoveEvent(QMouseEvent* event)
{
    // A drag counts after a press that began a selection here and while the button is still held.
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    QPoint point = event->position().toPoint();
    // Dragging past the top or the bottom scrolls a row at a time.
    if (point.y() < 0)
        scrollRows(-1);
    else if (point.y() >= viewport()->height())
        scrollRows(1);
    // The point is brought back into the viewport after scrolling, so the selection extends to the
    // row that has just come into view.
    point.setY(std::clamp(point.y(), 0, viewport()->height() - 1));
    bool atRowEnd = false;
    const std::size_t offset = offsetAtPoint(point, atRowEnd);
    moveCaret(offset, true, atRowEnd);
}

void TextPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        selecting_ = false;
}

void TextPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || buffer_->size() == 0)
        return;
    const QPoint point = event->position().toPoint();
    bool atRowEnd = false;
    std::size_t offset = offsetAtPoint(point, atRowEnd);
    // The character under the mouse: the one before the nearest boundary when the mouse is left of it.
    const Row row = rowAtPoint(point);
    // Without this step a double click on the right half of a word's last character would find the
    // boundary after it, and so whatever follows the word.
    if (offset > 0 && (offset == buffer_->size() || point.x() - margin < row.segment->xOf(offset, row.index)))
        offset = buffer_->previousCharacter(offset);
    const ByteRange word = buffer_->wordAt(offset);
    anchor_ = word.begin;
    moveCaret(word.end, true);
    // Small movements before the button is released must not drag the new selection away from the
    // word.
    selecting_ = false;
}

void TextPane::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier)
        return event->ignore();
    // A wheel notch is 120 units. What does not make a whole row is kept, so that fine-grained
    // devices scroll too: with 3 lines a notch, a delta of 30 adds 90 and scrolls nothing, a
    // second one makes 180, which is one row with 60 left over.
    wheelRemainder_ += event->angleDelta().y() * QApplication::wheelScrollLines();
    const int rows = wheelRemainder_ / 120;
    wheelRemainder_ -= rows * 120;
    // A positive delta turns the wheel away from the user, which shows earlier rows, hence the
    // minus.
    if (rows != 0)
        scrollRows(-rows);
    event->accept();
}

void TextPane::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu();
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Actions that make no sense at the moment are disabled, judged when the menu is made; the caller
// shows the menu and sees to its deletion, with the pane as its parent.
QMenu* TextPane::createContextMenu()
{
    auto* menu = new QMenu(this);
    // Qt's own texts, so that Qt's translations name the actions.
    const auto add = [this, menu](const char* text, QKeySequence::StandardKey key, const char* name, bool enabled,
                                  void (TextPane::*action)()) {
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        const QKeySequence shortcut(key);
        // UnknownKey gives an empty sequence, so Delete gets its label without a shortcut.
        if (!shortcut.isEmpty() && !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
            label += QLatin1Char('\t') + shortcut.toString(QKeySequence::NativeText);
        QAction* added = menu->addAction(label, this, action);
        added->setObjectName(QLatin1String(name));
        added->setEnabled(enabled);
    };
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    add("&Undo", QKeySequence::Undo, "edit-undo", buffer_->canUndo(), &TextPane::undo);
    add("&Redo", QKeySequence::Redo, "edit-redo", buffer_->canRedo(), &TextPane::redo);
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, "edit-cut", hasSelection(), &TextPane::cut);
    add("&Copy", QKeySequence::Copy, "edit-copy", hasSelection(), &TextPane::copyAction);
    // hasText also covers the pane's own byte format, since copy puts Unicode text beside it.
    add("&Paste", QKeySequence::Paste, "edit-paste", clipboard && clipboard->hasText(), &TextPane::paste);
    add("Delete", QKeySequence::UnknownKey, "edit-delete", hasSelection(), &TextPane::deleteSelection);
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, "select-all", buffer_->size() > 0, &TextPane::selectAll);
    return menu;
}

// The menu takes pointers to non-const members, and copy is const, so it needs this wrapper.
void TextPane::copyAction() { copy(); }

void TextPane::focusInEvent(QFocusEvent* event)
{
    selectionShown_ = true;
    restartCaretBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TextPane::focusOutEvent(QFocusEvent* event)
{
    // A popup of the pane's own, its context menu, takes the focus only for a while.
    if (event->reason() != Qt::PopupFocusReason)
        selectionShown_ = false;
    caretBlink_.stop();
    caretShown_ = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void TextPane::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != caretBlink_.timerId())
        return QAbstractScrollArea::timerEvent(event);
    caretShown_ = !caretShown_;
    // Repaints the caret's place alone. With the caret out of view the rectangle is empty, and
    // nothing is repainted.
    viewport()->update(caretRect());
}

// Called after edits and caret moves, so that the caret shows at once and stays on through a full
// half-period while it is being moved.
void TextPane::restartCaretBlink()
{
    if (!hasFocus())
        return;
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers one on and one off phase, so the timer runs at half of it: 1000 gives
    // 500 milliseconds. With no flash time the timer stops and the caret stays lit.
    if (flash >= 2)
        caretBlink_.start(flash / 2, this);
    else
        caretBlink_.stop();
}

// Replaces the selection, or inserts at the caret when it is empty, and leaves the caret after the
// new bytes. The undo step stays open, so the buffer can join successive typing; callers that want
// a step of their own close it before and after.
void TextPane::replaceSelection(std::string_view bytes)
{
    TextBuffer& buffer = *buffer_;
    const ByteRange range = selection();
    // The segments of the lines the edit touches go; those after it move.
    const std::size_t lastLine = buffer.lineOf(range.end);
    const std::size_t linesBegin = buffer.lineStart(buffer.lineOf(range.begin));
    // Taken before the edit, while the buffer still knows the old lines. On the last line the end
    // is one past the size, so that an empty last line, which begins at the size itself, is
    // covered too.
    const std::size_t linesEnd = lastLine + 1 < buffer.lineCount() ? buffer.lineStart(lastLine + 1) : buffer.size() + 1;
    const auto delta = static_cast<std::ptrdiff_t>(bytes.size()) - static_cast<std::ptrdiff_t>(range.end - range.begin);
    emit aboutToChange();
    // On either exception the method returns before the segments, marks, caret or selection are
    // touched; this relies on replace leaving the text as it was when it throws.
    try {
        buffer.replace(range, bytes);
    } catch (const std::length_error&) {
        return QApplication::beep(); // the text would outgrow the pane: nothing changes
    } catch (const std::bad_alloc&) {
        return QApplication::beep();
    }
    view_->segments.replaced(linesBegin, linesEnd, delta);
    emit textReplaced(range.begin, range.end - range.begin, bytes.size());

    std::size_t top = top_;
    // Keeps the same text at the top of the view. If 20 to 30 becomes 4 bytes, delta is -6 and a
    // top of 100 becomes 94, while a top of 25, inside the replaced stretch, goes to 20.
    if (top >= range.end)
        top = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(top) + delta);
    else if (top > range.begin)
        top = range.begin;
    textEdited(top, range.begin + bytes.size());
}

// The common end of edits, undo and redo; the segments must already match the new buffer, as rows
// are looked up here. It leaves an empty selection at the caret.
void TextPane::textEdited(std::size_t top, std::size_t caret)
{
    // Marks hold offsets of the old text and would cover the wrong characters now.
    marks_ = {};
    selectionKept_ = false;
    // The top row may have wrapped anew, and a character may pair with its new neighbour.
    top_ = view_->segments.rowAt(buffer_->boundaryAtOrBefore(std::min(top, buffer_->size()))).begin();
    caret_ = anchor_ = buffer_->boundaryAtOrBefore(std::min(caret, buffer_->size()));
    caretAtRowEnd_ = false;
    preferredX_ = -1;
    scrollToCaret();
    // Needed even after scrollToCaret, which returns without touching the bar when the caret is in
    // view, although the size of the text has changed.
    updateScrollBars();
    restartCaretBlink();
    viewport()->update();
    // The text first: whoever follows the caret must not take it for a move in the old text.
    emit textChanged();
    emit caretMoved();
}

// The offset must already be a character boundary within the text, since it is taken as it is.
// With extend the anchor stays and the selection grows or shrinks; otherwise it becomes empty.
void TextPane::moveCaret(std::size_t offset, bool extend, bool atRowEnd)
{
    selectionKept_ = false;
    caret_ = offset;
    if (!extend)
        anchor_ = offset;
    caretAtRowEnd_ = atRowEnd;
    preferredX_ = -1;
    // Text typed after a move starts a new undo step, so that one undo does not reach back to
    // another place.
    buffer_->closeUndoStep();
    scrollToCaret();
    restartCaretBlink();
    viewport()->update();
    emit caretMoved();
}

void TextPane::moveByRows(int rows, bool extend)
{
    detail::Segments& segments = view_->segments;
    RowRef row = segments.rowAt(caret_, caretAtRowEnd_);
    // The x at which a run of vertical moves began is kept, so that passing a short row does not
    // lose it: from x 200 through a row 60 wide, the caret returns to 200 on the next long row.
    const qreal x = preferredX_ >= 0 ? preferredX_ : row.segment->xOf(caret_, row.index);
    for (int step = 0; step < std::abs(rows); ++step)
        if (!(rows > 0 ? segments.next(row) : segments.previous(row)))
            break;
    bool atRowEnd = false;
    const std::size_t offset = row.segment->offsetAt(row.index, x, atRowEnd);
    moveCaret(offset, extend, atRowEnd);
    // Set after moveCaret, which forgets it; a sideways move or an edit therefore ends the run.
    preferredX_ = x;
}

// Scrolls as little as needed: a caret above the view brings its row to the top, one in view
// changes nothing, and one below brings its row to the bottom.
void TextPane::scrollToCaret()
{
    detail::Segments& segments = view_->segments;
    RowRef caretRow = segments.rowAt(caret_, caretAtRowEnd_);
    if (caretRow.begin() < top_)
        return setTop(caretRow.begin());
    const int rows = visibleRows();
    RowRef row = segments.rowAt(top_);
    for (int shown = 0; shown < rows; ++shown) {
        if (sameRow(row, caretRow))
            return;
        if (!segments.next(row))
            break;
    }
    // Walks back from the caret's row to the one that must be on top: with 10 visible rows, 9
    // steps.
    for (int above = 1; above < rows && segments.previous(caretRow); ++above) {
    }
    setTop(caretRow.begin());
}

// Moves the view and leaves the caret; negative counts go up. The walk stops at the first or last
// row.
void TextPane::scrollRows(int rows)
{
    detail::Segments& segments = view_->segments;
    RowRef row = segments.rowAt(top_);
    for (int step = 0; step < std::abs(rows); ++step)
        if (!(rows > 0 ? segments.next(row) : segments.previous(row)))
            break;
    setTop(row.begin());
}

// The lowest top position, with the last row of the text at the bottom of the view. When the text
// is shorter than the pane, the walk stops at the first row and the result is 0.
std::size_t TextPane::lastPageTop() const
{
    detail::Segments& segments = view_->segments;
    RowRef row = segments.rowAt(buffer_->size());
    for (int above = 1; above < visibleRows() && segments.previous(row); ++above) {
    }
    return row.begin();
}

// The offset must be the start of a row. It is held to the last page, so the view does not run on
// past the end of the text.
void TextPane::setTop(std::size_t offset)
{
    top_ = std::min(offset, lastPageTop());
    updateScrollBars();
    viewport()->update();
}

void TextPane::updateScrollBars()
{
    detail::Segments& segments = view_->segments;
    const std::size_t size = buffer_->size();
    int shift = 0;
    // Finds the smallest shift with which the size fits an int: 5000000000 is too large shifted by
    // 1 and fits as 1250000000, so the shift is 2. Texts below 2 GB keep a shift of 0, and the bar
    // then counts bytes exactly.
    while ((size >> shift) > static_cast<std::size_t>(INT_MAX))
        ++shift;
    view_->shift = shift;
    const std::size_t last = lastPageTop();
    // The text may have become shorter or the pane higher, leaving the old top beyond the last
    // page.
    top_ = std::min(top_, last);
    RowRef bottom = segments.rowAt(top_);
    for (int below = 1; below < visibleRows() && segments.next(bottom); ++below) {
    }
    // Setting the range or value calls scrollContentsBy at once. The flag keeps that from working
    // out top_ anew from the shifted, less exact value.
    settingScrollBar_ = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(last >> shift));
    // The handle's size stands for the bytes in view, from the top to the end of the last whole
    // row, and so varies with how full the rows are.
    bar->setPageStep(std::max(1, static_cast<int>((bottom.end() - top_) >> shift)));
    bar->setValue(static_cast<int>(top_ >> shift));
    settingScrollBar_ = false;
}

}
