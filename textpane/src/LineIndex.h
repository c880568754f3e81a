#pragma once
// LineIndex: the start of every line of a text, as 32-bit offsets with a gap at the last edit.
// Starts before the gap are offsets from the text's start, starts after it distances from the
// text's end, so an edit changes only the starts it touches, however many lines follow it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace textpane {

class LineIndex {
public:
    // Indexes the lines of data[0, size) with one scan.
    void build(const unsigned char* data, std::size_t size);

    // Returns the number of lines, at least 1.
    std::size_t count() const { return entries_.size() - (gapEnd_ - gapBegin_); }

    // Returns the start of line in a text of textSize bytes.
    std::size_t start(std::size_t line, std::size_t textSize) const
    {
        return line < gapBegin_ ? entries_[line] : textSize - entries_[line - gapBegin_ + gapEnd_];
    }

    // Returns how many lines start before offset, or at offset too when inclusive is true.
    std::size_t countStarts(std::size_t offset, bool inclusive, std::size_t textSize) const;

    // Replaces the starts of lines [first, first + removed) with added (offsets in the text after the
    // edit, in order); oldSize is the text's size before the edit, all later starts lie past it.
    void replace(std::size_t first, std::size_t removed, const std::vector<std::uint32_t>& added, std::size_t oldSize);

private:
    void moveGap(std::size_t to, std::size_t textSize);
    void ensureGap(std::size_t room);

    std::vector<std::uint32_t> entries_{0};
    std::size_t gapBegin_ = 1;
    std::size_t gapEnd_ = 1;
};

}
