#pragma once
// TextBuffer: the text of a pane as the exact code-page-936 bytes it was given, with its line index,
// edits and undo. It knows nothing of Qt: the pane's view reads it and edits it.
//
// Offsets count bytes. A character is a double-byte pair (lead 0x81-0xFE, then a trail 0x40-0xFE but
// 0x7F), CR LF, or any other single byte, undecodable bytes and zero bytes included. Lines end at
// CR LF, a lone CR or a lone LF; the last line has no break and may be empty, so an empty text has
// one line. Every offset the buffer hands back lies on a character boundary.
//
//     TextBuffer buffer;
//     buffer.setText(std::move(bytes));            // one scan for the line starts, no copy
//     buffer.replace(at, at, "\r\n");              // Enter
//     buffer.undo();                               // the exact bytes again
//     const std::string& all = buffer.text();      // contiguous, for the pattern commands
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace textpane {

// A stretch of the text, [begin, end) in bytes.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

class TextBuffer {
public:
    // Creates an empty text.
    TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer();

    // Replaces the whole text with bytes, taken over without a copy, and forgets the undo history.
    void setText(std::string bytes);

    // Returns the whole text as one contiguous string; valid until the next edit or setText.
    const std::string& text() const;

    // Returns the text's size in bytes.
    std::size_t size() const;

    // Returns the byte at offset (offset < size()).
    unsigned char byteAt(std::size_t offset) const;

    // Replaces out with the bytes of range (clamped to the text).
    void copy(ByteRange range, std::string& out) const;

    // Returns the number of lines, at least 1.
    std::size_t lineCount() const;

    // Returns the first byte of line (line < lineCount()).
    std::size_t lineStart(std::size_t line) const;

    // Returns the byte where line's break begins, or size() for the last line.
    std::size_t lineEnd(std::size_t line) const;

    // Returns the line that holds offset; a break belongs to the line it ends, size() to the last.
    std::size_t lineOf(std::size_t offset) const;

    // Returns the boundary after the character at offset (offset < size()).
    std::size_t nextCharacter(std::size_t offset) const;

    // Returns the boundary before offset (0 < offset <= size(), offset a boundary).
    std::size_t previousCharacter(std::size_t offset) const;

    // Returns the boundary at or before offset: where the character holding offset begins.
    std::size_t boundaryAtOrBefore(std::size_t offset) const;

    // Returns the word around offset as a word-selecting double click takes it: a run of ASCII
    // letters, digits and "_", a run of other non-space characters of one kind, or the one
    // character there.
    ByteRange wordAt(std::size_t offset) const;

    // Returns where Ctrl+Right goes from offset: past the rest of the word and the spaces after it.
    std::size_t nextWordStart(std::size_t offset) const;

    // Returns where Ctrl+Left goes from offset: to the start of the word before it.
    std::size_t previousWordStart(std::size_t offset) const;

    // Replaces range (both ends boundaries) with bytes as one undoable edit; typing that goes on
    // where the last edit ended joins that edit. Bytes outside range are never touched.
    void replace(ByteRange range, std::string_view bytes);

    // Ends the current undo step, so that the next edit starts a new one (a caret move, a paste).
    void closeUndoStep();

    // Returns true when there is an edit to undo.
    bool canUndo() const;

    // Returns true when there is an undone edit to redo.
    bool canRedo() const;

    // Undoes the last edit step; returns the range its undone text now covers.
    ByteRange undo();

    // Redoes the last undone step; returns the range its text now covers.
    ByteRange redo();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}
