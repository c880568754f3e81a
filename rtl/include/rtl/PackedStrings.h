#pragma once
// Byte strings end to end in one block, with where each ends. Millions of short strings (the
// matches of a find-all, the pieces of a split) would otherwise spend most of their memory and
// time on one string object and one allocation each.
#include "rtl/MemoryBlock.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rtl {

class PackedStrings {
public:
    // Returns the number of strings.
    std::size_t size() const noexcept { return ends_.size(); }

    // Returns true when there are no strings.
    bool empty() const noexcept { return ends_.empty(); }

    // Returns string i (i < size()); the view lives as long as the strings are not changed.
    std::string_view operator[](std::size_t i) const noexcept
    {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return {bytes_.data() + begin, ends_[i] - begin};
    }

    // Makes room for count strings of bytes bytes in all; throws std::length_error for 4 GiB.
    void reserve(std::size_t count, std::size_t bytes);

    // Appends a copy of the string; throws std::length_error when the strings would hold 4 GiB.
    // Inline: a find-all or a split appends millions of short strings.
    void push_back(std::string_view string)
    {
        if (string.size() > bytes_.size() - byteCount_)
            reserveBytes(byteCount_ + string.size());
        copyBytes(bytes_.data() + byteCount_, string.data(), string.size());
        byteCount_ += string.size();
        ends_.push_back(static_cast<std::uint32_t>(byteCount_));
    }

    // Drops strings from the end, or appends empty strings, until there are count.
    void resize(std::size_t count);

    friend bool operator==(const PackedStrings& left, const PackedStrings& right);

private:
    // Grows the room for the strings' bytes to at least bytes, doubling.
    void reserveBytes(std::size_t bytes);

    OwnedBlock bytes_;  // the strings' bytes, end to end, in its first byteCount_
    std::size_t byteCount_ = 0;
    // Where each string ends; the strings hold less than 4 GiB in all, as the matches or pieces
    // of a text below 2 GiB do.
    std::vector<std::uint32_t, BlockAllocator<std::uint32_t>> ends_;
};

}
