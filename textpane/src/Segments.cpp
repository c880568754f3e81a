/*
 * Cuts a line of CP936 text into stretches, lays each out as wrapped rows and keeps the results in
 * a map keyed by first byte. rowAt, next and previous all go through segmentAt, which computes the
 * stretch from the line's bounds and builds it only when the map lacks it. Each segment carries
 * two tables between bytes and shown units, and hit testing and caret placing read both. A RowRef
 * points into the map, so whatever forgets its segment also ends the row: a new format, an edit,
 * composed text or trimming.
 */
#include "Segments.h"

#include "codepage/cp936.h"

#include <QFontInfo>
#include <QTextOption>

#include <algorithm>
#include <iterator>

namespace textpane::detail {

namespace {

// How far back from a stretch's nominal end a cut looks for a space or a byte that ends a character.
constexpr std::size_t cutSearchBytes = 1024;
// What the pane keeps laid out at most, beyond what one screen needs.
constexpr std::size_t keptSegments = 2000;
// Counts bytes of text and not the memory of the layouts; passing either limit is enough for
// trim() to act.
constexpr std::size_t keptBytes = 512 * 1024;

const QChar labelPadding(0x00A0); // no break inside a label
const QChar labelEdge(0x200B);    // a row may break before and after one

// Returns the label a byte shows as, or an empty text for a character shown as itself.
QString labelOf(unsigned char byte, char16_t unit)
{
    // Tested before the hexadecimal form, which would otherwise show a zero byte as 00.
    if (byte == 0)
        return QStringLiteral("NUL");
    const bool undecodable = unit >= codepage::undecodableBase && unit <= codepage::undecodableBase + 0xFF;
    // A tab is let through as itself, so that the layout can apply its tab stops.
    const bool control = (unit < 0x20 && unit != '\t') || unit == 0x7F;
    if (!undecodable && !control && byte != 0xFF)
        return QString();
    // Two digits, padded and in capitals: byte 0x07 gives 07 and 0x1B gives 1B.
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

QFont labelFont(const QFont& font)
{
    // QFontInfo gives a pixel size also for a font that was set in points, where
    // QFont::pixelSize() is -1. A font of 16 pixels gives labels of 12.
    QFont small = font;
    small.setPixelSize(std::max(6, QFontInfo(font).pixelSize() * 3 / 4));
    return small;
}

}

std::size_t Segment::rowBegin(int row) const
{
    // A row that wraps inside a label reports the label's first byte, so two rows following each
    // other can begin at the same offset.
    return begin + byteOfUnit[static_cast<std::size_t>(layout.lineAt(row).textStart())];
}

std::size_t Segment::rowEnd(int row) const
{
    return row + 1 < rowCount() ? rowBegin(row + 1) : end;
}

int Segment::rowOf(std::size_t offset, bool atRowEnd) const
{
    // The last row that begins at or before offset, counted in bytes, so that a row that begins
    // inside a label or a composed text still holds the offset it begins with.
    int first = 0;
    int last = rowCount() - 1;
    while (first < last) {
        // Rounds up, so that first = middle makes progress: with first 0 and last 1, rounding down
        // would test row 0 forever.
        const int middle = (first + last + 1) / 2;
        if (rowBegin(middle) <= offset)
            first = middle;
        else
            last = middle - 1;
    }
    if (atRowEnd && first > 0 && rowBegin(first) == offset)
        --first;
    return first;
}

qreal Segment::xOf(std::size_t offset, int row) const
{
    const QTextLine line = layout.lineAt(row);
    // A character's first unit may lie on the row before, as when a label wraps; the clamp then
    // puts the caret at this row's edge.
    return line.cursorToX(std::clamp(unitOf(offset), line.textStart(), line.textStart() + line.textLength()));
}

std::size_t Segment::offsetAt(int row, qreal x, bool& atRowEnd) const
{
    const QTextLine line = layout.lineAt(row);
    const int first = line.textStart();
    const int last = first + line.textLength();
    int unit = std::clamp(line.xToCursor(x, QTextLine::CursorBetweenCharacters), first, last);
    std::size_t offset = byteOfUnit[static_cast<std::size_t>(unit)];
    // The unit is not the first one of its character. Units 10 to 15 of a label share one byte: a
    // hit at 13 compares the distances to 10 and 16 and takes the nearer.
    if (unitOfByte[offset] != unit && unit != last) {
        // Inside a label or a composed text: the nearer end of it.
        int after = unit;
        while (after < last && byteOfUnit[static_cast<std::size_t>(after)] == offset)
            ++after;
        const int before = unitOfByte[offset];
        if (x - line.cursorToX(before) > line.cursorToX(after) - x) {
            unit = after;
            offset = byteOfUnit[static_cast<std::size_t>(after)];
        }
    }
    // The same offset also begins the next row, or the next segment when this one stops short of
    // the line's end; the flag keeps the caret on the row that was hit.
    atRowEnd = unit == last && (row + 1 < rowCount() || !endsLine);
    return begin + offset;
}

Segments::Segments(const TextBuffer& buffer) : buffer_(buffer) {}

void Segments::setFormat(const SegmentFormat& format)
{
    // Font, width and tab stops are built into every layout, so none made before can be kept.
    format_ = format;
    clear();
}

void Segments::clear()
{
    made_.clear();
    madeBytes_ = 0;
}

void Segments::forget(std::map<std::size_t, std::unique_ptr<Segment>>::iterator first,
                      std::map<std::size_t, std::unique_ptr<Segment>>::iterator last)
{
    // The lengths must be read before the erase destroys the segments.
    for (auto it = first; it != last; ++it)
        madeBytes_ -= it->second->end - it->second->begin;
    made_.erase(first, last);
}

void Segments::replaced(std::size_t linesBegin, std::size_t linesEnd, std::ptrdiff_t delta)
{
    // Both bounds are offsets of the text before the edit, as the keys still are.
    forget(made_.lower_bound(linesBegin), made_.lower_bound(linesEnd));
    if (delta == 0)
        return;
    // All later segments leave the map before any returns, so a shifted key cannot meet one that
    // has yet to move. Their tables count from begin, so the layouts stay good and only begin and
    // end change.
    std::vector<std::unique_ptr<Segment>> later;
    for (auto it = made_.lower_bound(linesEnd); it != made_.end(); it = made_.erase(it))
        later.push_back(std::move(it->second));
    for (std::unique_ptr<Segment>& segment : later) {
        segment->begin = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(segment->begin) + delta);
        segment->end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(segment->end) + delta);
        const std::size_t key = segment->begin;
        made_.emplace_hint(made_.end(), key, std::move(segment));
    }
}

void Segments::forgetSegmentHolding(std::size_t offset)
{
    auto after = made_.upper_bound(offset);
    if (after == made_.begin())
        return;
    // The last segment that begins at or before offset. Its end counts as inside, because text
    // composed at a line's end is shown there.
    const auto holding = std::prev(after);
    if (holding->second->end >= offset)
        forget(holding, after);
}

void Segments::setPreedit(std::size_t offset, const QString& text)
{
    if (preedit_.isEmpty() && text.isEmpty())
        return;
    // The old place must be laid out again without the composed text, and the new one with it,
    // even when both are the same segment.
    if (!preedit_.isEmpty())
        forgetSegmentHolding(preeditAt_);
    preeditAt_ = offset;
    preedit_ = text;
    forgetSegmentHolding(offset);
}

void Segments::trim()
{
    if (made_.size() > keptSegments || madeBytes_ > keptBytes)
        clear();
}

std::size_t Segments::cut(std::size_t lineBegin, std::size_t lineEnd, std::size_t index) const
{
    // Cuts depend only on the line's bytes, so neighbours agree on their common edge. In a line of
    // 20000 bytes the nominal cuts are 0, 8192, 16384 and then the line's end; each inner one
    // moves back by less than 1024.
    const std::size_t nominal = lineBegin + index * segmentBytes;
    if (index == 0 || nominal >= lineEnd)
        return std::min(nominal, lineEnd);
    const std::size_t floor = nominal - cutSearchBytes;
    for (std::size_t at = nominal; at > floor; --at)
        if (buffer_.byteAt(at - 1) == ' ')
            return at;
    // A byte outside the lead bytes always ends a character: a single one or a pair's second.
    for (std::size_t at = nominal; at > floor; --at)
        if (!codepage::isLeadByte(buffer_.byteAt(at - 1)))
            return at;
    return buffer_.boundaryAtOrBefore(nominal);
}

const Segment& Segments::segmentAt(std::size_t offset)
{
    const std::size_t line = buffer_.lineOf(offset);
    const std::size_t lineBegin = buffer_.lineStart(line);
    const std::size_t lineEnd = buffer_.lineEnd(line);
    // An offset inside the line break counts as the line's end.
    offset = std::min(offset, lineEnd);
    // The line's end belongs to its last stretch, also where that ends on a whole stretch.
    std::size_t index = (std::max(offset, lineBegin + 1) - lineBegin - 1) / segmentBytes;
    std::size_t begin = cut(lineBegin, lineEnd, index);
    if (offset < begin)
        begin = cut(lineBegin, lineEnd, --index);
    std::size_t end = cut(lineBegin, lineEnd, index + 1);
    // Cuts move back from their nominal place, so offset may lie past this one. If a space pulls
    // the cut at 8192 back to 8000, offset 8100 first gets index 0 and is moved on to the stretch
    // that begins at 8000.
    if (end < lineEnd && offset >= end) {
        begin = end;
        end = cut(lineBegin, lineEnd, ++index + 1);
    }
    auto found = made_.find(begin);
    // A segment is reused only when both ends agree. The returned reference outlasts later
    // insertions, since the map holds pointers, but not the forgetting of its segment.
    if (found == made_.end() || found->second->end != end) {
        if (found != made_.end())
            forget(found, std::next(found));
        found = made_.emplace(begin, make(begin, end, begin == lineBegin, end == lineEnd)).first;
        madeBytes_ += end - begin;
    }
    return *found->second;
}

std::unique_ptr<Segment> Segments::make(std::size_t begin, std::size_t end, bool startsLine, bool endsLine) const
{
    auto segment = std::make_unique<Segment>();
    segment->begin = begin;
    segment->end = end;
    segment->startsLine = startsLine;
    segment->endsLine = endsLine;

    std::string bytes;
    buffer_.copy({begin, end}, bytes);
    const std::size_t size = bytes.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // At a cut inside a line the composed text belongs to the next segment, so that it is not
    // shown twice.
    const bool composing = !preedit_.isEmpty() && preeditAt_ >= begin && (preeditAt_ < end || (preeditAt_ == end && endsLine));

    QString shown;
    shown.reserve(static_cast<qsizetype>(size + 16));
    segment->unitOfByte.resize(size + 1);
    segment->byteOfUnit.reserve(size + 1);
    QList<QTextLayout::FormatRange> formats;
    QTextCharFormat labelFormat;
    labelFormat.setFont(labelFont(format_.font));
    const auto showPreedit = [&](std::size_t offset) {
        segment->preeditUnit = static_cast<int>(shown.size());
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        formats.push_back({static_cast<int>(shown.size()), static_cast<int>(preedit_.size()), underlined});
        shown += preedit_;
        // Gives every composed unit the offset it stands before. The character there gets its
        // first unit afterwards, so the caret at that offset stands behind the composed text.
        segment->byteOfUnit.resize(static_cast<std::size_t>(shown.size()), static_cast<std::uint32_t>(offset));
    };
    for (std::size_t offset = 0; offset < size;) {
        if (composing && begin + offset == preeditAt_)
            showPreedit(offset);
        char16_t unit;
        const std::size_t length = codepage::decodeCharacter(data + offset, size - offset, unit);
        const int first = static_cast<int>(shown.size());
        // Both bytes of a pair lead to the same unit.
        for (std::size_t byte = 0; byte < length; ++byte)
            segment->unitOfByte[offset + byte] = first;
        const QString label = labelOf(data[offset], unit);
        if (label.isEmpty()) {
            shown += QChar(unit);
        } else {
            shown += labelEdge + (labelPadding + label + labelPadding) + labelEdge;
            const int units = static_cast<int>(shown.size()) - first;
            // Leaves out the two edge units: a label of two digits takes six units, and four of
            // them are framed.
            segment->labels.emplace_back(first + 1, units - 2);
            formats.push_back({first, units, labelFormat});
        }
        segment->byteOfUnit.resize(static_cast<std::size_t>(shown.size()), static_cast<std::uint32_t>(offset));
        offset += length;
    }
    if (composing && preeditAt_ == end)
        showPreedit(size);
    // Closes both tables with an entry for the end. The bytes a, 0x01, b give unitOfByte 0, 1, 7,
    // 8, and byteOfUnit 0, six times 1, 2, 3.
    segment->unitOfByte[size] = static_cast<int>(shown.size());
    segment->byteOfUnit.push_back(static_cast<std::uint32_t>(size));

    QTextLayout& layout = segment->layout;
    layout.setText(shown);
    layout.setFont(format_.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(format_.tabStop);
    layout.setTextOption(option);
    layout.setFormats(formats);
    // Without the cache Qt drops most of its layout data at endLayout().
    layout.setCacheEnabled(true);
    layout.beginLayout();
    // With a height of 14 and an ascent of 11, row 2 has its baseline at 39; a line whose own
    // ascent is 9 is therefore placed at 30.
    for (int row = 0;; ++row) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(format_.width);
        // Rows stand at a fixed pitch with one baseline, whichever fonts a row draws with.
        line.setPosition(QPointF(0, row * format_.rowHeight + format_.ascent - line.ascent()));
    }
    layout.endLayout();
    return segment;
}

RowRef Segments::rowAt(std::size_t offset, bool atRowEnd)
{
    const Segment* segment = &segmentAt(offset);
    // The row that ends at offset is in the segment before, as its last one.
    if (atRowEnd && offset == segment->begin && !segment->startsLine) {
        segment = &segmentAt(offset - 1);
        return {segment, segment->rowCount() - 1};
    }
    return {segment, segment->rowOf(offset, atRowEnd)};
}

bool Segments::next(RowRef& row)
{
    if (row.index + 1 < row.segment->rowCount()) {
        ++row.index;
        return true;
    }
    if (!row.segment->endsLine) {
        // A cut inside a line belongs to the stretch after it, so asking for end yields the next
        // segment.
        row = {&segmentAt(row.segment->end), 0};
        return true;
    }
    const std::size_t line = buffer_.lineOf(row.segment->end);
    if (line + 1 >= buffer_.lineCount())
        return false;
    row = {&segmentAt(buffer_.lineStart(line + 1)), 0};
    return true;
}

bool Segments::previous(RowRef& row)
{
    if (row.index > 0) {
        --row.index;
        return true;
    }
    const Segment* before = nullptr;
    if (!row.segment->startsLine) {
        before = &segmentAt(row.segment->begin - 1);
    } else {
        const std::size_t line = buffer_.lineOf(row.segment->begin);
        if (line == 0)
            return false;
        // A line's end belongs to its last stretch, so this finds the last row of the line before.
        // At the first line row stays unchanged.
        before = &segmentAt(buffer_.lineEnd(line - 1));
    }
    row = {before, before->rowCount() - 1};
    return true;
}

}
