#pragma once
// CharacterIndex: between byte offsets of a TextBuffer and character offsets as Qt counts them,
// UTF-16 units of the decoded text, where a double-byte pair is one unit and every other byte (an
// undecodable one, a zero byte, each of CR and LF) one unit too. It keeps the unit count at a
// boundary about every 64 KiB, so that either way costs at most a scan of one such stretch, and an
// edit rescans only from the stretch it begins in until the pairing agrees with the old again.
//
//     CharacterIndex index(buffer);               // one scan of the whole text
//     buffer.replace(range, bytes);
//     index.replaced(range.begin, range.end - range.begin, bytes.size());
//     const std::size_t caret = index.unitsBefore(pane.caretPosition());
#include "textpane/TextBuffer.h"

#include <cstddef>
#include <vector>

namespace textpane {

class CharacterIndex {
public:
    // Indexes the buffer's whole text; the buffer must outlive the index.
    explicit CharacterIndex(const TextBuffer& buffer);

    // Takes in an edit made to the buffer: at `at`, `removed` bytes were replaced by `inserted`
    // bytes. Returns the number of units the removed bytes were.
    std::size_t replaced(std::size_t at, std::size_t removed, std::size_t inserted);

    // Returns the number of units of the whole text.
    std::size_t size() const { return units_; }

    // Returns the number of units before the byte offset (a character boundary, at most the size).
    std::size_t unitsBefore(std::size_t offset) const;

    // Returns the byte offset of the character that unit offset `units` falls in (units past the
    // end give the text's size).
    std::size_t offsetOf(std::size_t units) const;

private:
    struct Mark {
        std::size_t offset; // a character boundary
        std::size_t units;  // units before it
    };

    std::size_t markBefore(std::size_t offset) const;
    void rescanFrom(std::size_t mark, std::size_t through);

    const TextBuffer& buffer_;
    std::vector<Mark> marks_; // in order; marks_[0] is {0, 0}
    std::size_t units_ = 0;
};

}
