#include "textpane/TextBuffer.h"

#include "codepage/cp936.h"

#include <algorithm>
#include <vector>

namespace textpane {

namespace {

// One undo step: at `at`, `removed` was replaced by `inserted`.
struct Edit {
    std::size_t at = 0;
    std::string removed;
    std::string inserted;
};

// What a word step or a double click treats as one run.
enum class CharacterKind { space, lineBreak, word, punctuation, ideograph, symbol, other };

bool isIdeograph(char16_t unit)
{
    return (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3400 && unit <= 0x4DBF) || (unit >= 0xF900 && unit <= 0xFAFF);
}

}

struct TextBuffer::State {
    std::string bytes;
    std::vector<std::size_t> lineStarts{0};
    std::vector<Edit> undone;
    std::vector<Edit> done;
    bool stepOpen = false;

    unsigned char at(std::size_t offset) const { return static_cast<unsigned char>(bytes[offset]); }

    // True when a line starts at offset (0 < offset <= size): the byte before ends a break.
    bool startsLine(std::size_t offset) const
    {
        const unsigned char before = at(offset - 1);
        return before == '\n' || (before == '\r' && (offset == bytes.size() || at(offset) != '\n'));
    }

    void scanLineStarts()
    {
        lineStarts.assign(1, 0);
        for (std::size_t offset = 1; offset <= bytes.size(); ++offset)
            if (startsLine(offset))
                lineStarts.push_back(offset);
    }

    std::size_t boundaryAtOrBefore(std::size_t offset) const
    {
        if (offset >= bytes.size())
            return bytes.size();
        if (offset > 0 && at(offset - 1) == '\r' && at(offset) == '\n')
            return offset - 1;
        std::size_t runStart = offset;
        while (runStart > 0 && codepage::isLeadByte(at(runStart - 1)))
            --runStart;
        if ((offset - runStart) % 2 == 0)
            return offset;
        return codepage::isTrailByte(at(offset)) ? offset - 1 : offset;
    }

    std::size_t nextCharacter(std::size_t offset) const
    {
        if (offset + 1 < bytes.size()) {
            const unsigned char byte = at(offset);
            const unsigned char following = at(offset + 1);
            if ((byte == '\r' && following == '\n') || (codepage::isLeadByte(byte) && codepage::isTrailByte(following)))
                return offset + 2;
        }
        return offset + 1;
    }

    CharacterKind kindAt(std::size_t offset) const
    {
        const unsigned char byte = at(offset);
        if (byte == '\r' || byte == '\n')
            return CharacterKind::lineBreak;
        if (byte == ' ' || byte == '\t')
            return CharacterKind::space;
        if (byte == '_' || (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'))
            return CharacterKind::word;
        if (byte > ' ' && byte < 0x7F)
            return CharacterKind::punctuation;
        if (nextCharacter(offset) == offset + 2) {
            const unsigned char pair[2] = {byte, at(offset + 1)};
            char16_t unit = 0;
            codepage::decodeCharacter(pair, 2, unit);
            if (unit == 0x3000)
                return CharacterKind::space;
            return isIdeograph(unit) ? CharacterKind::ideograph : CharacterKind::symbol;
        }
        return CharacterKind::other;
    }

    // Replaces [range) with bytes and brings the line index up to date; returns the removed bytes.
    std::string apply(ByteRange range, std::string_view inserted)
    {
        std::string removed = bytes.substr(range.begin, range.end - range.begin);
        bytes.replace(range.begin, range.end - range.begin, inserted);
        // Only line starts in [begin, end] depend on the replaced bytes; those after move.
        const auto first = std::lower_bound(lineStarts.begin(), lineStarts.end(), std::max<std::size_t>(range.begin, 1));
        const auto last = std::upper_bound(first, lineStarts.end(), range.end);
        std::vector<std::size_t> found;
        for (std::size_t offset = std::max<std::size_t>(range.begin, 1); offset <= range.begin + inserted.size(); ++offset)
            if (startsLine(offset))
                found.push_back(offset);
        const std::size_t kept = static_cast<std::size_t>(first - lineStarts.begin());
        const std::size_t after = static_cast<std::size_t>(last - lineStarts.begin());
        for (std::size_t line = after; line < lineStarts.size(); ++line)
            lineStarts[line] = lineStarts[line] - range.end + range.begin + inserted.size();
        lineStarts.erase(lineStarts.begin() + static_cast<std::ptrdiff_t>(kept),
                         lineStarts.begin() + static_cast<std::ptrdiff_t>(after));
        lineStarts.insert(lineStarts.begin() + static_cast<std::ptrdiff_t>(kept), found.begin(), found.end());
        return removed;
    }
};

TextBuffer::TextBuffer() : state_(std::make_unique<State>()) {}

TextBuffer::~TextBuffer() = default;

void TextBuffer::setText(std::string bytes)
{
    state_->bytes = std::move(bytes);
    state_->scanLineStarts();
    state_->done.clear();
    state_->undone.clear();
    state_->stepOpen = false;
}

const std::string& TextBuffer::text() const { return state_->bytes; }

std::size_t TextBuffer::size() const { return state_->bytes.size(); }

unsigned char TextBuffer::byteAt(std::size_t offset) const { return state_->at(offset); }

void TextBuffer::copy(ByteRange range, std::string& out) const
{
    const std::size_t end = std::min(range.end, size());
    const std::size_t begin = std::min(range.begin, end);
    out.assign(state_->bytes, begin, end - begin);
}

std::size_t TextBuffer::lineCount() const { return state_->lineStarts.size(); }

std::size_t TextBuffer::lineStart(std::size_t line) const { return state_->lineStarts[line]; }

std::size_t TextBuffer::lineEnd(std::size_t line) const
{
    if (line + 1 >= lineCount())
        return size();
    const std::size_t next = state_->lineStarts[line + 1];
    return next >= 2 && state_->at(next - 1) == '\n' && state_->at(next - 2) == '\r' ? next - 2 : next - 1;
}

std::size_t TextBuffer::lineOf(std::size_t offset) const
{
    const auto& starts = state_->lineStarts;
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

std::size_t TextBuffer::nextCharacter(std::size_t offset) const { return state_->nextCharacter(offset); }

std::size_t TextBuffer::previousCharacter(std::size_t offset) const { return state_->boundaryAtOrBefore(offset - 1); }

std::size_t TextBuffer::boundaryAtOrBefore(std::size_t offset) const { return state_->boundaryAtOrBefore(offset); }

ByteRange TextBuffer::wordAt(std::size_t offset) const
{
    const std::size_t start = boundaryAtOrBefore(offset);
    if (start >= size())
        return {start, start};
    const CharacterKind kind = state_->kindAt(start);
    if (kind == CharacterKind::space || kind == CharacterKind::lineBreak)
        return {start, nextCharacter(start)};
    ByteRange word{start, start};
    while (word.begin > 0) {
        const std::size_t before = previousCharacter(word.begin);
        if (state_->kindAt(before) != kind)
            break;
        word.begin = before;
    }
    while (word.end < size() && state_->kindAt(word.end) == kind)
        word.end = nextCharacter(word.end);
    return word;
}

std::size_t TextBuffer::nextWordStart(std::size_t offset) const
{
    std::size_t position = boundaryAtOrBefore(offset);
    if (position >= size())
        return size();
    const CharacterKind kind = state_->kindAt(position);
    if (kind == CharacterKind::lineBreak)
        return nextCharacter(position);
    if (kind != CharacterKind::space)
        while (position < size() && state_->kindAt(position) == kind)
            position = nextCharacter(position);
    while (position < size() && state_->kindAt(position) == CharacterKind::space)
        position = nextCharacter(position);
    return position;
}

std::size_t TextBuffer::previousWordStart(std::size_t offset) const
{
    std::size_t position = boundaryAtOrBefore(offset);
    while (position > 0 && state_->kindAt(previousCharacter(position)) == CharacterKind::space)
        position = previousCharacter(position);
    if (position == 0)
        return 0;
    const std::size_t before = previousCharacter(position);
    const CharacterKind kind = state_->kindAt(before);
    if (kind == CharacterKind::lineBreak)
        return position == boundaryAtOrBefore(offset) ? before : position;
    position = before;
    while (position > 0) {
        const std::size_t earlier = previousCharacter(position);
        if (state_->kindAt(earlier) != kind)
            break;
        position = earlier;
    }
    return position;
}

void TextBuffer::replace(ByteRange range, std::string_view bytes)
{
    State& state = *state_;
    range.end = std::min(range.end, size());
    range.begin = std::min(range.begin, range.end);
    if (range.begin == range.end && bytes.empty())
        return;
    std::string removed = state.apply(range, bytes);
    state.undone.clear();
    if (state.stepOpen && !state.done.empty()) {
        Edit& last = state.done.back();
        const std::size_t lastEnd = last.at + last.inserted.size();
        if (removed.empty() && range.begin == lastEnd) {
            last.inserted.append(bytes);
            return;
        }
        if (bytes.empty() && range.end == lastEnd && range.begin >= last.at) {
            last.inserted.resize(range.begin - last.at);
            return;
        }
        if (bytes.empty() && last.inserted.empty() && range.end == last.at) {
            last.removed.insert(0, removed);
            last.at = range.begin;
            return;
        }
        if (bytes.empty() && last.inserted.empty() && range.begin == last.at) {
            last.removed.append(removed);
            return;
        }
    }
    state.done.push_back({range.begin, std::move(removed), std::string(bytes)});
    state.stepOpen = true;
}

void TextBuffer::closeUndoStep() { state_->stepOpen = false; }

bool TextBuffer::canUndo() const { return !state_->done.empty(); }

bool TextBuffer::canRedo() const { return !state_->undone.empty(); }

ByteRange TextBuffer::undo()
{
    State& state = *state_;
    if (state.done.empty())
        return {};
    Edit edit = std::move(state.done.back());
    state.done.pop_back();
    state.apply({edit.at, edit.at + edit.inserted.size()}, edit.removed);
    state.stepOpen = false;
    const ByteRange restored{edit.at, edit.at + edit.removed.size()};
    state.undone.push_back(std::move(edit));
    return restored;
}

ByteRange TextBuffer::redo()
{
    State& state = *state_;
    if (state.undone.empty())
        return {};
    Edit edit = std::move(state.undone.back());
    state.undone.pop_back();
    state.apply({edit.at, edit.at + edit.removed.size()}, edit.inserted);
    state.stepOpen = false;
    const ByteRange redone{edit.at, edit.at + edit.inserted.size()};
    state.done.push_back(std::move(edit));
    return redone;
}

}
