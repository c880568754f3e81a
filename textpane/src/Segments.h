#pragma once
// The pane's laid-out text: each line cut into stretches ("segments") of a few kilobytes at most,
// each decoded and wrapped into rows on its own, when first needed. Only the segments around what
// the pane shows or looks at are ever made, so the cost never depends on the text's size.
#include "textpane/TextBuffer.h"

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace textpane::detail {

// A line longer than this is wrapped in stretches of about this many bytes.
constexpr std::size_t segmentBytes = 8192;

// One stretch of a line, bytes [begin, end), decoded and wrapped into rows.
struct Segment {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool startsLine = false;
    bool endsLine = false;
    QTextLayout layout;
    // For each byte from begin to end (end included): the first unit of the character there.
    std::vector<int> unitOfByte;
    // For each unit (and one past the last): the offset from begin of the character it shows.
    std::vector<std::uint32_t> byteOfUnit;
    // The units drawn as framed labels: first unit and count.
    std::vector<std::pair<int, int>> labels;
    // The first unit of the text being composed here, or -1.
    int preeditUnit = -1;

    int rowCount() const { return layout.lineCount(); }
    // Returns the first byte of row.
    std::size_t rowBegin(int row) const;
    // Returns the byte after row: where the next row begins, or end.
    std::size_t rowEnd(int row) const;
    // Returns the row that shows offset; with atRowEnd, an offset where a row wraps is the end of
    // the row before.
    int rowOf(std::size_t offset, bool atRowEnd) const;
    // Returns the x where the caret stands at offset, in row.
    qreal xOf(std::size_t offset, int row) const;
    // Returns the character boundary of row nearest to x; atRowEnd tells that it is the end of a
    // row that wraps.
    std::size_t offsetAt(int row, qreal x, bool& atRowEnd) const;
    // Returns the unit where the caret stands at offset.
    int unitOf(std::size_t offset) const { return unitOfByte[offset - begin]; }
};

// A row of the text: a segment and the row's index in it.
struct RowRef {
    const Segment* segment = nullptr;
    int index = 0;
    std::size_t begin() const { return segment->rowBegin(index); }
    std::size_t end() const { return segment->rowEnd(index); }
    QTextLine line() const { return segment->layout.lineAt(index); }
};

// How the segments look: the pane's font, its wrap width and its rows' height and baseline.
struct SegmentFormat {
    QFont font;
    qreal width = 100;
    qreal rowHeight = 14;
    qreal ascent = 11;
    qreal tabStop = 48;
};

class Segments {
public:
    explicit Segments(const TextBuffer& buffer);

    // Sets how segments look, and forgets every segment made.
    void setFormat(const SegmentFormat& format);
    // Returns how segments look.
    const SegmentFormat& format() const { return format_; }
    // Forgets every segment made.
    void clear();
    // Forgets the segments of the lines [linesBegin, linesEnd) an edit replaced, before it, and moves
    // the later ones by delta bytes.
    void replaced(std::size_t linesBegin, std::size_t linesEnd, std::ptrdiff_t delta);
    // Shows text as being composed at offset (empty: nothing composed), underlined.
    void setPreedit(std::size_t offset, const QString& text);
    // Forgets segments beyond a few thousand, so that scrolling through a long text keeps little;
    // call only while no row is held.
    void trim();

    // Returns the row that shows offset; see Segment::rowOf for atRowEnd.
    RowRef rowAt(std::size_t offset, bool atRowEnd = false);
    // Steps row to the next row of the text; returns false at the last.
    bool next(RowRef& row);
    // Steps row to the row before; returns false at the first.
    bool previous(RowRef& row);

private:
    const Segment& segmentAt(std::size_t offset);
    std::size_t cut(std::size_t lineBegin, std::size_t lineEnd, std::size_t index) const;
    std::unique_ptr<Segment> make(std::size_t begin, std::size_t end, bool startsLine, bool endsLine) const;
    void forget(std::map<std::size_t, std::unique_ptr<Segment>>::iterator first,
                std::map<std::size_t, std::unique_ptr<Segment>>::iterator last);
    void forgetSegmentHolding(std::size_t offset);

    const TextBuffer& buffer_;
    SegmentFormat format_;
    std::map<std::size_t, std::unique_ptr<Segment>> made_;
    std::size_t madeBytes_ = 0;
    std::size_t preeditAt_ = 0;
    QString preedit_;
};

}
