#pragma once
// PatchedText: the bytes of a text in the string they were given, with the edits kept beside it.
//
// The string is never touched by an edit: each place edited is a patch, a stretch of the string
// replaced by bytes of its own, and typing on at a patch changes only that patch. So an edit costs
// the same anywhere in the text and never needs a larger string. contiguous() writes the patches
// into the string when the whole text is asked for: moving the bytes in place with memmove, and
// copying the text only when the edits added more than the string has room for.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace textpane {

class PatchedText {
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
    std::size_t size() const { return size_; }

    // Returns the byte at offset (offset < size()).
    unsigned char at(std::size_t offset) const
    {
        if (patches_.empty())
            return static_cast<unsigned char>(base_[offset]);
        const std::size_t index = patchesFrom(offset);
        if (index == 0)
            return static_cast<unsigned char>(base_[offset]);
        const Patch& patch = patches_[index - 1];
        if (offset < patch.end())
            return static_cast<unsigned char>(patch.bytes[offset - patch.begin]);
        return static_cast<unsigned char>(base_[offset - patch.end() + patch.baseEnd]);
    }

    // Returns the longest run of adjacent bytes that holds offset (offset < size()).
    Stretch stretchAt(std::size_t offset) const;

    // Appends the bytes of [begin, end) to out.
    void append(std::size_t begin, std::size_t end, std::string& out) const;

    // Replaces [begin, end) with bytes.
    void replace(std::size_t begin, std::size_t end, std::string_view bytes);

    // Returns the whole text as one string, the patches written into it.
    const std::string& contiguous();

private:
    // Text offsets [begin, end()) hold bytes in place of the string's [baseBegin, baseEnd). Patches
    // lie in order with at least one byte of the string between two.
    struct Patch {
        std::size_t begin;
        std::size_t baseBegin;
        std::size_t baseEnd;
        std::string bytes;
        std::size_t end() const { return begin + bytes.size(); }
    };

    // Returns the number of patches that begin at or before offset.
    std::size_t patchesFrom(std::size_t offset) const;
    // Returns where in the string the text's offset lies, offset in the string's stretch after
    // the patches before index.
    std::size_t baseOffset(std::size_t offset, std::size_t index) const;
    void writePatches();

    std::string base_;
    std::vector<Patch> patches_;
    std::size_t size_ = 0;
};

}
