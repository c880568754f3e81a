/*
 * Keeps an editable CP936 text together with its line index and undo history, and answers where
 * characters, words and lines begin. Every edit, undo and redo included, runs through
 * State::apply, which changes the bytes, mends the line index and cuts back the remembered
 * character boundaries in one go. replace() records what apply removed as an undo step or joins it
 * to the open one; undo() and redo() move steps between two stacks. Word steps build on the
 * character boundaries, which are found by scanning back to a byte that cannot begin a pair.
 */
#include "textpane/TextBuffer.h"

#include "ByteScan.h"
#include "LineIndex.h"
#include "PatchedText.h"

#include "codepage/cp936.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace textpane {

namespace {

// One undo step: at `at`, `removed` was replaced by insertedLength bytes; `inserted` holds them
// only while the step is undone.
struct Edit {
    // Counts in the text as it stood when the step was made, so steps can only be undone newest
    // first and redone in the reverse order.
    std::size_t at = 0;
    std::string removed;
    // A length is enough while the step is done, because the text itself holds the bytes.
    std::size_t insertedLength = 0;
    std::string inserted;
};

constexpr const char* capacityMessage = "Text exceeds memo capacity";

// What a word step or a double click treats as one run.
enum class CharacterKind { space, lineBreak, word, punctuation, ideograph, symbol, other };

bool isIdeograph(char16_t unit)
{
    // The CJK Unified Ideographs, their Extension A and the Compatibility Ideographs.
    return (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3400 && unit <= 0x4DBF) || (unit >= 0xF900 && unit <= 0xFAFF);
}

}

// bytes and lines must describe the same text. The checkpoints and the run are only remembered
// answers, which hold as long as the bytes they were worked out from.
struct TextBuffer::State {
    PatchedText bytes;
    LineIndex lines;
    std::vector<Edit> done;
    std::vector<Edit> undone;
    bool stepOpen = false;
    // boundaryAtOrBefore(k * checkpointSpacing) for the first checkpoints.size() k, so that a
    // boundary inside a long run of lead bytes never needs the run's start (a 20 MB line of Chinese).
    std::vector<std::size_t> checkpoints;
    // A boundary and the end of the run of lead bytes after it, from the last such question, so that
    // stepping back through a run pairs from there.
    std::size_t runAnchor = 0;
    std::size_t runEnd = 0;

    // Also bounds the scan back for one boundary: it stops at the checkpoint before the offset.
    static constexpr std::size_t checkpointSpacing = 16 * 1024;

    unsigned char at(std::size_t offset) const { return bytes.at(offset); }
    std::size_t size() const { return bytes.size(); }

    // Returns the last offset in [from, to) whose byte is no lead byte, or to when there is none.
    std::size_t lastNonLead(std::size_t from, std::size_t to) const
    {
        // Goes back stretch by stretch, since the bytes may be split between the string and its
        // patches. A result equal to the length searched means that this piece has none.
        for (std::size_t end = to; end > from;) {
            const PatchedText::Stretch stretch = bytes.stretchAt(end - 1);
            const std::size_t begin = std::max(from, stretch.begin);
            const std::size_t found = lastNonLeadByte(stretch.data + (begin - stretch.begin), end - begin);
            if (found != end - begin)
                return begin + found;
            end = begin;
        }
        return to;
    }

    // Where the character holding offset begins, given a boundary anchor with only lead bytes in
    // [anchor, offset): those pair from the anchor on.
    std::size_t pairFrom(std::size_t anchor, std::size_t offset) const
    {
        // With anchor 100 and offset 104, two whole pairs lie between and 104 is a boundary. With
        // offset 103, byte 102 is left over: it takes byte 103 as its second if that is a trail
        // byte, and the character begins at 102.
        if ((offset - anchor) % 2 == 0)
            return offset;
        return codepage::isTrailByte(at(offset)) ? offset - 1 : offset;
    }

    std::size_t checkpoint(std::size_t index)
    {
        // Filled in order, because an entry needs the one before it when all the bytes between
        // them are lead bytes. The offset asked for must lie inside the text, as its own byte is
        // read too.
        while (checkpoints.size() <= index) {
            const std::size_t offset = checkpoints.size() * checkpointSpacing;
            if (offset == 0) {
                checkpoints.push_back(0);
                continue;
            }
            const std::size_t earlier = offset - checkpointSpacing;
            const std::size_t nonLead = lastNonLead(earlier, offset);
            checkpoints.push_back(at(offset - 1) == '\r' && at(offset) == '\n' ? offset - 1
                                  : pairFrom(nonLead < offset ? nonLead + 1 : checkpoints.back(), offset));
        }
        return checkpoints[index];
    }

    std::size_t boundaryAtOrBefore(std::size_t offset)
    {
        if (offset >= size())
            return size();
        if (offset == 0)
            return 0;
        // A line break of two bytes counts as one character, so an offset between them goes back
        // to the '\r'.
        if (at(offset - 1) == '\r' && at(offset) == '\n')
            return offset - 1;
        // Everything from runAnchor up to runEnd is lead bytes, so the distance from the anchor
        // decides without a new scan.
        if (runAnchor <= offset && offset <= runEnd)
            return pairFrom(runAnchor, offset);
        // A byte outside 0x81-0xFE always ends a character: the lead bytes after it pair from it.
        const std::size_t index = offset / checkpointSpacing;
        // For offset 40000 this searches from 32768 on; only if all those bytes are lead bytes is
        // checkpoint 2 needed as the anchor.
        const std::size_t nonLead = lastNonLead(index * checkpointSpacing, offset);
        runAnchor = nonLead < offset ? nonLead + 1 : checkpoint(index);
        runEnd = offset;
        return pairFrom(runAnchor, offset);
    }

    std::size_t nextCharacter(std::size_t offset) const
    {
        // The two bytes may lie in different stretches of the text.
        const char pair[2] = {static_cast<char>(at(offset)), offset + 1 < size() ? static_cast<char>(at(offset + 1)) : '\0'};
        // At the text's last byte only one byte is passed, so the filler is not taken for part of
        // a pair.
        return offset + codepage::nextCharacter(std::string_view(pair, offset + 1 < size() ? 2 : 1), 0);
    }

    // Expects the offset of a character's first byte, inside the text; a pair's second byte could
    // pass for a letter.
    CharacterKind kindAt(std::size_t offset) const
    {
        const unsigned char byte = at(offset);
        if (byte == '\r' || byte == '\n')
            return CharacterKind::lineBreak;
        if (byte == ' ' || byte == '\t')
            return CharacterKind::space;
        // Setting bit 0x20 folds capitals onto small letters: 'A', 0x41, becomes 0x61.
        if (byte == '_' || (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'))
            return CharacterKind::word;
        if (byte > ' ' && byte < 0x7F)
            return CharacterKind::punctuation;
        if (nextCharacter(offset) == offset + 2) {
            const unsigned char pair[2] = {byte, at(offset + 1)};
            char16_t unit = 0;
            codepage::decodeCharacter(pair, 2, unit);
            // The ideographic space, as wide as an ideograph, separates words like an ordinary
            // one.
            if (unit == 0x3000)
                return CharacterKind::space;
            return isIdeograph(unit) ? CharacterKind::ideograph : CharacterKind::symbol;
        }
        // What remains are single bytes such as control characters and lead bytes without a
        // partner.
        return CharacterKind::other;
    }

    // Both callers ask before they change anything, so a text that is too long throws and leaves
    // the buffer as it was.
    static void checkCapacity(std::size_t size)
    {
        // Line starts are 32-bit offsets.
        if (size > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error(capacityMessage);
    }

    // Replaces range with inserted and brings the line index up to date; returns the removed bytes.
    std::string apply(ByteRange range, std::string_view inserted)
    {
        const std::size_t oldSize = size();
        // Subtracts the removed bytes first, so replacing a part of a full text by as much passes.
        checkCapacity(oldSize - (range.end - range.begin) + inserted.size());
        std::string removed;
        // Must be copied out before the replacement, as undo has no other source for these bytes.
        bytes.append(range.begin, range.end, removed);
        // Only line starts in [begin, end] depend on the replaced bytes; those after it move along.
        const std::size_t firstLine = lines.countStarts(std::max<std::size_t>(range.begin, 1), false, oldSize);
        // Both counts refer to the old text and so come before the bytes change. The start at
        // offset 0 is counted in firstLine, so it is never replaced.
        const std::size_t throughLine = lines.countStarts(range.end, true, oldSize);
        bytes.replace(range.begin, range.end, inserted);
        const std::size_t newSize = size();
        std::vector<std::uint32_t> found;
        // Begins one byte before the edit, because a '\r' there may now be joined to a '\n' or
        // parted from it. The byte after each piece is passed along for the same reason, with -1
        // at the text's end.
        for (std::size_t from = std::max<std::size_t>(range.begin, 1) - 1, to = range.begin + inserted.size(); from < to;) {
            const PatchedText::Stretch stretch = bytes.stretchAt(from);
            const std::size_t stop = std::min(to, stretch.end);
            appendLineStarts(stretch.data + (from - stretch.begin), stop - from, stop < newSize ? at(stop) : -1, from, found);
            from = stop;
        }
        lines.replace(firstLine, throughLine > firstLine ? throughLine - firstLine : 0, found, oldSize);
        // Keeps the checkpoints that lie before the edit. For an edit at 40000 three stay, at 0,
        // 16384 and 32768; for one at 32768 the third goes too, since it was worked out from that
        // very byte.
        checkpoints.resize(std::min(checkpoints.size(), (range.begin + checkpointSpacing - 1) / checkpointSpacing));
        runAnchor = runEnd = 0;
        return removed;
    }
};

TextBuffer::TextBuffer() : state_(std::make_unique<State>()) {}

TextBuffer::~TextBuffer() = default;

void TextBuffer::setText(std::string bytes)
{
    State::checkCapacity(bytes.size());
    State& state = *state_;
    // The index is built while bytes still holds the text; the assign below moves it away.
    state.lines.build(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    state.bytes.assign(std::move(bytes));
    // Old steps hold offsets into the text that is gone.
    state.done.clear();
    state.undone.clear();
    state.stepOpen = false;
    state.checkpoints.clear();
    state.runAnchor = state.runEnd = 0;
}

// Writes pending patches into the string first, so the call changes the storage though not the
// text. Later edits do not show in the string until the next call.
const std::string& TextBuffer::text() const { return state_->bytes.contiguous(); }

std::size_t TextBuffer::size() const { return state_->size(); }

unsigned char TextBuffer::byteAt(std::size_t offset) const { return state_->at(offset); }

void TextBuffer::copy(ByteRange range, std::string& out) const
{
    // Both ends are clipped to the text, so a range beyond it gives an empty out.
    const std::size_t end = std::min(range.end, size());
    out.clear();
    state_->bytes.append(std::min(range.begin, end), end, out);
}

std::size_t TextBuffer::lineCount() const { return state_->lines.count(); }

std::size_t TextBuffer::lineStart(std::size_t line) const { return state_->lines.start(line, size()); }

std::size_t TextBuffer::lineEnd(std::size_t line) const
{
    if (line + 1 >= lineCount())
        return size();
    const std::size_t next = lineStart(line + 1);
    return next >= 2 && state_->at(next - 1) == '\n' && state_->at(next - 2) == '\r' ? next - 2 : next - 1;
}

std::size_t TextBuffer::lineOf(std::size_t offset) const
{
    // Counts the starts at or before offset. Offset 0 is one of them, so the subtraction cannot
    // wrap; an offset past the end falls on the last line.
    return state_->lines.countStarts(std::min(offset, size()), true, size()) - 1;
}

std::size_t TextBuffer::nextCharacter(std::size_t offset) const { return state_->nextCharacter(offset); }

// The byte before offset belongs to the character wanted, wherever that begins. offset must be
// greater than 0.
std::size_t TextBuffer::previousCharacter(std::size_t offset) const { return state_->boundaryAtOrBefore(offset - 1); }

std::size_t TextBuffer::boundaryAtOrBefore(std::size_t offset) const { return state_->boundaryAtOrBefore(offset); }

ByteRange TextBuffer::wordAt(std::size_t offset) const
{
    const std::size_t start = boundaryAtOrBefore(offset);
    if (start >= size())
        return {start, start};
    const CharacterKind kind = state_->kindAt(start);
    // Spaces and line breaks do not join into runs: just the one character is returned.
    if (kind == CharacterKind::space || kind == CharacterKind::lineBreak)
        return {start, nextCharacter(start)};
    ByteRange word{start, start};
    // Grows both ways while the kind stays the same: in foo_1 bar, offset 2 gives 0 to 5.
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
    // A line break is a step of its own, and the loop over spaces stops before one: in ab \ncd the
    // steps from 0 are 3 and then 4.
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
    // If spaces were skipped, the step stops at the start of their line; if not, it crosses the
    // break. In ab\n  cd, offset 5 leads to 3 and offset 3 to 2.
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
    // An edit without effect keeps the redo steps and the open step.
    if (range.begin == range.end && bytes.empty())
        return;
    std::string removed = state.apply(range, bytes);
    // The undone steps count in a text that this edit has just changed, so they can no longer be
    // redone.
    state.undone.clear();
    if (state.stepOpen && !state.done.empty()) {
        // Typing on, Backspace over what was just typed, and repeated Backspace or Delete join.
        Edit& last = state.done.back();
        const std::size_t lastEnd = last.at + last.insertedLength;
        // Only the length grows: a typed at 10 and then b at 11 make one step at 10 with length 2.
        if (removed.empty() && range.begin == lastEnd) {
            last.insertedLength += bytes.size();
            return;
        }
        // Bytes typed within this step were not there before it, so they are not kept for undo. If
        // nothing is left of the step, it goes.
        if (bytes.empty() && range.end == lastEnd && range.begin >= last.at) {
            last.insertedLength -= removed.size();
            if (last.insertedLength == 0 && last.removed.empty())
                state.done.pop_back();
            return;
        }
        // Backspace goes towards the start, so its bytes go in front to keep removed in the text's
        // order: deleting byte 7 and then 6 leaves at as 6.
        if (bytes.empty() && last.insertedLength == 0 && range.end == last.at) {
            last.removed.insert(0, removed);
            last.at = range.begin;
            return;
        }
        // With Delete the following bytes move up to the same place, so at stays and the bytes go
        // behind.
        if (bytes.empty() && last.insertedLength == 0 && range.begin == last.at) {
            last.removed.append(removed);
            return;
        }
    }
    state.done.push_back({range.begin, std::move(removed), bytes.size(), {}});
    state.stepOpen = true;
}

// The next replace() then starts a step of its own, even where it touches the last one.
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
    // Taking the inserted bytes out of the text also yields them, and redo needs them from now on.
    edit.inserted = state.apply({edit.at, edit.at + edit.insertedLength}, edit.removed);
    state.stepOpen = false;
    // The range the restored bytes now fill, empty if the step had only inserted.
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
    // The bytes returned here are those edit.removed already holds, so they are dropped.
    state.apply({edit.at, edit.at + edit.removed.size()}, edit.inserted);
    // The text holds these bytes again; swapping with an empty string also gives up their memory,
    // which clear() need not do.
    std::string().swap(edit.inserted);
    state.stepOpen = false;
    const ByteRange redone{edit.at, edit.at + edit.insertedLength};
    state.done.push_back(std::move(edit));
    return redone;
}

}
