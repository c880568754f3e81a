#pragma once
// GapText: the bytes of a text in the string they were given, opened at the place being edited.
//
// The text is base[0, gapBegin) + added + base[gapEnd, base.size()). Edits next to or inside
// `added` change only `added` and the gap's ends, so typing never moves the rest of the text and
// never needs a larger string; an edit elsewhere first writes `added` into the gap and moves the gap
// there (one memmove of the bytes between). contiguous() closes the gap when the whole text is asked
// for. Only when `added` outgrows the gap and the string's spare room is the string regrown.
#include <cstddef>
#include <string>
#include <string_view>

namespace textpane {

class GapText {
public:
    // A run of bytes that lie one after another: data[0] is the text's byte at begin.
    struct Stretch {
        const unsigned char* data;
        std::size_t begin;
        std::size_t end;
    };

    // Takes bytes over as the whole text.
    void assign(std::string bytes);

    // Returns the text's size in bytes.
    std::size_t size() const { return base_.size() - (gapEnd_ - gapBegin_) + added_.size(); }

    // Returns the byte at offset (offset < size()).
    unsigned char at(std::size_t offset) const
    {
        if (offset < gapBegin_)
            return static_cast<unsigned char>(base_[offset]);
        if (offset - gapBegin_ < added_.size())
            return static_cast<unsigned char>(added_[offset - gapBegin_]);
        return static_cast<unsigned char>(base_[offset - added_.size() + (gapEnd_ - gapBegin_)]);
    }

    // Returns the longest run of adjacent bytes that holds offset (offset < size()).
    Stretch stretchAt(std::size_t offset) const;

    // Appends the bytes of [begin, end) to out.
    void append(std::size_t begin, std::size_t end, std::string& out) const;

    // Replaces [begin, end) with bytes.
    void replace(std::size_t begin, std::size_t end, std::string_view bytes);

    // Returns the whole text as one string, closing the gap.
    const std::string& contiguous();

private:
    void writeAddedIntoGap();
    void moveGap(std::size_t to);

    std::string base_;
    std::size_t gapBegin_ = 0;
    std::size_t gapEnd_ = 0;
    std::string added_;
};

}
