/*
 * Drives a TextBuffer with fixed tables and seeded random edits, and compares its answers with
 * plain scans over a std::string that receives the same edits. Two reference functions find line
 * starts and character boundaries from scratch, and expectBufferHolds asks the buffer for the same
 * facts line by line and offset by offset, so an index left stale by replace, undo or redo shows
 * as a mismatch. Boundaries are judged by the codepage module, so these checks prove agreement
 * with that module. The shared check avoids text(), because closing the gap there would hide
 * faults that need an open one.
 */
#include "textpane/TextBuffer.h"

#include "codepage/cp936.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using textpane::ByteRange;
using textpane::TextBuffer;

namespace {

using namespace std::string_literals;

// The line starts of text as a plain byte loop finds them: after CR LF, a lone CR or a lone LF.
std::vector<std::size_t> referenceLineStarts(const std::string& text)
{
    // Offset 0 is a line start even in an empty text, so there is at least one line. A break at
    // the end opens an empty last line: "a\r\nb\r" gives 0, 3 and 5.
    std::vector<std::size_t> starts{0};
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        // At CR LF the loop steps onto the LF, so the pair yields one start, after both bytes. LF
        // CR is not a pair and yields two.
        if (text[offset] == '\r' && offset + 1 < text.size() && text[offset + 1] == '\n')
            ++offset;
        if (text[offset] == '\r' || text[offset] == '\n')
            starts.push_back(offset + 1);
    }
    return starts;
}

// The character boundaries of text, stepping forward from its start with the code page module.
std::vector<std::size_t> referenceBoundaries(const std::string& text)
{
    std::vector<std::size_t> boundaries{0};
    for (std::size_t offset = 0; offset < text.size();)
        boundaries.push_back(offset = codepage::nextCharacter(text, offset));
    return boundaries;
}

// Checks everything the buffer tells about its text against the reference scans; the whole text
// only through copy(), since text() closes the buffer's gap.
void expectBufferHolds(const TextBuffer& buffer, const std::string& expected)
{
    // A fatal assertion leaves only this function, so a caller that goes on with more edits has to
    // wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(buffer.size(), expected.size());
    std::string copied;
    buffer.copy({0, expected.size()}, copied);
    ASSERT_EQ(copied, expected);
    const std::vector<std::size_t> starts = referenceLineStarts(expected);
    ASSERT_EQ(buffer.lineCount(), starts.size());
    for (std::size_t line = 0; line < starts.size(); ++line) {
        ASSERT_EQ(buffer.lineStart(line), starts[line]) << "line " << line;
        std::size_t end = line + 1 < starts.size() ? starts[line + 1] : expected.size();
        if (end > starts[line] && line + 1 < starts.size())
            end -= end - starts[line] >= 2 && expected.compare(end - 2, 2, "\r\n") == 0 ? 2 : 1;
        ASSERT_EQ(buffer.lineEnd(line), end) << "line " << line;
    }
    std::size_t line = 0;
    for (std::size_t offset = 0; offset <= expected.size(); ++offset) {
        // Offsets only rise, so the reference line moves forward and never has to be searched for.
        // An offset between CR and LF still belongs to the line they end, and the offset at the
        // text's end to the last line.
        while (line + 1 < starts.size() && starts[line + 1] <= offset)
            ++line;
        ASSERT_EQ(buffer.lineOf(offset), line) << "offset " << offset;
    }
    const std::vector<std::size_t> boundaries = referenceBoundaries(expected);
    std::size_t index = 0;
    for (std::size_t offset = 0; offset <= expected.size(); ++offset) {
        // Keeps index on the last boundary not past offset, so the trail byte of a pair at 0 and 1
        // is expected to answer 0.
        while (index + 1 < boundaries.size() && boundaries[index + 1] <= offset)
            ++index;
        ASSERT_EQ(buffer.boundaryAtOrBefore(offset), boundaries[index]) << "offset " << offset;
    }
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
        ASSERT_EQ(buffer.nextCharacter(boundaries[i]), boundaries[i + 1]) << "boundary " << boundaries[i];
        ASSERT_EQ(buffer.previousCharacter(boundaries[i + 1]), boundaries[i]) << "boundary " << boundaries[i + 1];
    }
}

// The two orders give the bytes different neighbours: 0x81 is followed by 0x82 going up and by
// 0x80 going down, so other pairs form.
std::string allByteValues(bool backwards)
{
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes += static_cast<char>(backwards ? 255 - value : value);
    return bytes;
}

TEST(TextBuffer, GivesBackTheExactBytesItWasGiven)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"all byte values", allByteValues(false)},
        {"all byte values backwards", allByteValues(true)},
        {"zero bytes", "a\0\0b\0"s},
        {"lone CR, lone LF, CR LF, LF CR", "a\rb\nc\r\nd\n\re"},
        {"a lead byte at the end", "\xd6\xd0\x81"},
        {"a lead byte before a byte that is no trail", "\x81\x7f\x81\x30\xfe\x0d\x0a"},
        {"undecodable pairs and 0x80, 0xFF", "\xa2\xa0\x80\xff\xff\xfe\xfe\xfe"},
        {"breaks at the end", "\r\n\r\n\r"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TextBuffer buffer;
        buffer.setText(row.bytes);
        expectBufferHolds(buffer, row.bytes);
        EXPECT_EQ(buffer.text(), row.bytes);
        // Bytes are compared as unsigned char, because a plain char holding D6 is negative where
        // char is signed.
        for (std::size_t offset = 0; offset < row.bytes.size(); ++offset)
            ASSERT_EQ(buffer.byteAt(offset), static_cast<unsigned char>(row.bytes[offset]));
        std::string part;
        buffer.copy({1, 7}, part);
        // The buffer has to clip a range that reaches past its end. The std::min is for the empty
        // row, where substr(1) would throw.
        EXPECT_EQ(part, row.bytes.substr(std::min<std::size_t>(1, row.bytes.size()), 6));
        // part still holds the earlier copy here, so this also shows that copy() replaces the
        // string's contents and does not append.
        buffer.copy({0, row.bytes.size() + 10}, part);
        EXPECT_EQ(part, row.bytes);
    }
}

TEST(TextBuffer, AnEditChangesOnlyItsRange)
{
    // 中 is D6 D0, 文 is CE C4.
    const std::string text = "\xd6\xd0x\r\n\ry\n\xce\xc4\x81";
    // Offsets in text: x at 2, CR LF at 3, a lone CR at 5, y at 6, LF at 7, 文 at 8, a lone 81 at
    // 10. Some rows change how bytes outside their range are read: 81 put in at 0 turns D6 D0 x
    // into the pairs 81 D6 and D0 78, and LF put in at 6 joins the CR at 5, so the line count
    // stays 4.
    const struct {
        const char* name;
        ByteRange range;
        std::string bytes;
    } cases[] = {
        {"insert at the start", {0, 0}, "ab"},
        {"insert in the middle", {3, 3}, "\r\n"},
        {"insert at the end", {text.size(), text.size()}, "z"},
        {"insert a trail after a lone lead byte at the end", {text.size(), text.size()}, "a"},
        {"insert LF after a lone CR", {6, 6}, "\n"},
        {"insert a lead byte before a pair", {0, 0}, "\x81"},
        {"delete the first pair", {0, 2}, ""},
        {"delete CR LF", {3, 5}, ""},
        {"delete the last byte", {text.size() - 1, text.size()}, ""},
        {"delete everything", {0, text.size()}, ""},
        {"replace across a pair", {0, 3}, "\xce\xc4"},
        {"replace across CR LF", {2, 6}, "q"},
        {"replace a break with a break", {5, 6}, "\n"},
        {"replace at the end", {9, text.size()}, "\r"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TextBuffer buffer;
        buffer.setText(text);
        buffer.replace(row.range, row.bytes);
        std::string expected = text;
        expected.replace(row.range.begin, row.range.end - row.range.begin, row.bytes);
        expectBufferHolds(buffer, expected);
        // Undo and redo go through the full check, since they have to restore the line index and
        // the boundaries along with the bytes.
        buffer.undo();
        expectBufferHolds(buffer, text);
        buffer.redo();
        expectBufferHolds(buffer, expected);
    }
}

TEST(TextBuffer, UndoAndRedoGiveBackTheExactBytesOfEachStep)
{
    const std::string original = "a\rb\n\xd6\xd0\0c"s;
    TextBuffer buffer;
    buffer.setText(original);
    // Typing joins one step; a closed step, a delete elsewhere and a replace make further steps.
    std::size_t caret = 1;
    for (std::string_view typed : {"x", "y", "\r\n", "z"}) {
        // Each insert begins where the one before it ended, which is what lets the four join into
        // one step of five bytes, 1 to 6.
        buffer.replace({caret, caret}, typed);
        caret += typed.size();
    }
    const std::string typed = buffer.text();
    buffer.closeUndoStep();
    buffer.replace({0, 1}, "");
    const std::string deleted = buffer.text();
    buffer.replace({2, 4}, "\xce\xc4\r");
    const std::string replaced = buffer.text();

    EXPECT_TRUE(buffer.canUndo());
    EXPECT_FALSE(buffer.canRedo());
    // The returned range covers the bytes the call put in place. Undoing the replace restores two
    // bytes, {2, 4}; redoing it puts in three, {2, 5}. Where nothing is put back, the range is
    // empty, as {1, 1} is for the undone typing.
    EXPECT_EQ(buffer.undo(), (ByteRange{2, 4}));
    EXPECT_EQ(buffer.text(), deleted);
    EXPECT_EQ(buffer.undo(), (ByteRange{0, 1}));
    EXPECT_EQ(buffer.text(), typed);
    EXPECT_EQ(buffer.undo(), (ByteRange{1, 1}));
    expectBufferHolds(buffer, original);
    EXPECT_FALSE(buffer.canUndo());
    EXPECT_EQ(buffer.redo(), (ByteRange{1, 6}));
    EXPECT_EQ(buffer.text(), typed);
    EXPECT_EQ(buffer.redo(), (ByteRange{0, 0}));
    EXPECT_EQ(buffer.redo(), (ByteRange{2, 5}));
    expectBufferHolds(buffer, replaced);
    EXPECT_FALSE(buffer.canRedo());

    // A new edit after an undo drops what could be redone.
    buffer.undo();
    buffer.replace({0, 0}, "n");
    EXPECT_FALSE(buffer.canRedo());
    // The replace undone above has left the history, so this takes back the "n" alone.
    buffer.undo();
    expectBufferHolds(buffer, deleted);
}

TEST(TextBuffer, BackspaceAndDeleteJoinTheStepTheyContinue)
{
    TextBuffer buffer;
    buffer.setText("0123456789");
    buffer.replace({5, 5}, "ab");
    buffer.replace({6, 7}, ""); // Backspace over the typed "b"
    buffer.replace({6, 6}, "c");
    EXPECT_EQ(buffer.text(), "01234ac56789");
    buffer.undo();
    EXPECT_EQ(buffer.text(), "0123456789");
    EXPECT_FALSE(buffer.canUndo());

    // Deleting 4 and then 3 moves backwards; the next two deletes stay at offset 3 while the text
    // slides left, taking 5 and 6. A single undo must bring back all four digits.
    buffer.replace({4, 5}, ""); // Backspace, Backspace, then Delete twice
    buffer.replace({3, 4}, "");
    buffer.replace({3, 4}, "");
    buffer.replace({3, 4}, "");
    EXPECT_EQ(buffer.text(), "012789");
    buffer.undo();
    EXPECT_EQ(buffer.text(), "0123456789");
    EXPECT_FALSE(buffer.canUndo());
}

TEST(TextBuffer, SetTextForgetsTheHistory)
{
    TextBuffer buffer;
    buffer.setText("abc");
    buffer.replace({1, 2}, "");
    // Leaves a step that could be redone, without which canRedo() would be false below even if
    // setText kept the history.
    buffer.undo();
    buffer.setText("xyz");
    EXPECT_FALSE(buffer.canUndo());
    EXPECT_FALSE(buffer.canRedo());
}

// Random texts of CR, LF, pairs, lone lead bytes and ASCII, with random edits, against a string.
// text() is asked for after one edit in wholeTextEvery, or only at the end when it is 0.
void checkRandomEdits(const std::vector<std::string>& pieces, std::size_t maxPieces, int rounds, int steps, unsigned wholeTextEvery)
{
    // The fixed seed and the plain remainders give the same edits on each run, so a failing round
    // and step can be repeated.
    std::mt19937 random(9);
    const auto randomText = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        return text;
    };
    for (int round = 0; round < rounds; ++round) {
        std::string expected = randomText(random() % maxPieces);
        const std::string original = expected;
        TextBuffer buffer;
        buffer.setText(expected);
        ASSERT_NO_FATAL_FAILURE(expectBufferHolds(buffer, expected));
        for (int step = 0; step < steps; ++step) {
            // Edits near the last one, as typing makes them, and anywhere.
            const std::size_t anywhere = random() % (expected.size() + 1);
            std::size_t begin = buffer.boundaryAtOrBefore(anywhere);
            // Both ends are snapped to boundaries, and end cannot fall before begin because begin
            // is one itself. The asked offset may lie up to five past the text, so this counts on
            // the buffer answering within it.
            std::size_t end = buffer.boundaryAtOrBefore(begin + random() % 6);
            const std::string inserted = randomText(random() % 4);
            buffer.replace({begin, end}, inserted);
            // Closing about one step in three mixes joined and separate steps in the history that
            // is unwound at the end.
            if (random() % 3 == 0)
                buffer.closeUndoStep();
            expected.replace(begin, end - begin, inserted);
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
            ASSERT_NO_FATAL_FAILURE(expectBufferHolds(buffer, expected));
            if (wholeTextEvery != 0 && random() % wholeTextEvery == 0) {
                ASSERT_EQ(buffer.text(), expected);
            }
        }
        // However the edits were joined, undoing until nothing is left must reach the original,
        // and redoing the last edited text.
        while (buffer.canUndo())
            buffer.undo();
        ASSERT_NO_FATAL_FAILURE(expectBufferHolds(buffer, original));
        while (buffer.canRedo())
            buffer.redo();
        ASSERT_NO_FATAL_FAILURE(expectBufferHolds(buffer, expected));
        ASSERT_EQ(buffer.text(), expected);
    }
}

TEST(TextBuffer, LineIndexAndBoundariesAgreeWithAPlainScanAfterRandomEdits)
{
    const std::vector<std::string> pieces = {"\r", "\n", "\r\n", "a", " ", "\xd6\xd0", "\x81", "\x81\x81", "\xfe", "\x80", "\xff", "@"};
    checkRandomEdits(pieces, 40, 60, 25, 4);
    // Many edits in many places before the whole text is asked for.
    checkRandomEdits(pieces, 4000, 4, 300, 0);
}

// Runs of lead bytes longer than the buffer's checkpoint spacing, with the rare byte that ends one.
TEST(TextBuffer, BoundariesInLongRunsOfLeadBytesAgreeWithAPlainScan)
{
    std::vector<std::string> pieces(40, "\xd6\xd0");
    // These pieces have an odd number of lead-range bytes, so each shifts the pairing of what
    // follows until the run ends. The three enders below are 3 of 46 pieces.
    pieces.insert(pieces.end(), {"\x81", "\xfe\xfe\xfe", "\xb0"});
    pieces.insert(pieces.end(), {"a", "\r\n", "\x40"});
    checkRandomEdits(pieces, 30000, 4, 12, 4);
}

TEST(TextBuffer, WordsAreRunsOfOneKind)
{
    // "ab_1 中文，x+-" then CR LF and "  y": 中 D6 D0, 文 CE C4, the full-width comma A3 AC.
    const std::string text = "ab_1 \xd6\xd0\xce\xc4\xa3\xacx+-\r\n  y";
    TextBuffer buffer;
    buffer.setText(text);
    // Offsets in text: ab_1 from 0, a space at 4, 中文 from 5, the comma at 9, x at 11, +- from 12,
    // CR LF at 14, two spaces from 16, y at 18. A space is a word by itself: {16, 17}, though
    // another follows.
    const struct {
        const char* name;
        std::size_t offset;
        ByteRange word;
        // Spaces after the word are skipped, so from 2 it is 5, but a break stops the skipping:
        // from 14 it is 16, where the next line begins with spaces.
        std::size_t nextStart;
        std::size_t previousStart;
    } cases[] = {
        {"inside an ASCII word", 2, {0, 4}, 5, 0},
        {"on a space", 4, {4, 5}, 5, 0},
        {"on an ideograph's trail byte", 8, {5, 9}, 9, 5},
        {"on full-width punctuation", 9, {9, 11}, 11, 5},
        {"on ASCII punctuation", 12, {12, 14}, 14, 11},
        {"on CR LF", 14, {14, 16}, 16, 12},
        {"after the break", 16, {16, 17}, 18, 14},
        {"at the end", text.size(), {text.size(), text.size()}, text.size(), 18},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(buffer.wordAt(row.offset), row.word);
        EXPECT_EQ(buffer.nextWordStart(row.offset), row.nextStart);
        EXPECT_EQ(buffer.previousWordStart(row.offset), row.previousStart);
    }
}

}
