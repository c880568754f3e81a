#pragma once
// The marks of a text: stretches a command found, in text order, 8 bytes each. A run of a million
// matches makes 8 MB of them, so they lie in one of rtl's memory blocks, which grows in place
// (remapped, never copied) and lies on huge pages once it is large: copying a growing array and
// first touching its small pages cost more than finding the matches.
#include "rtl/MemoryBlock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

namespace textpane {

// A marked stretch of the text, [begin, begin + length) in bytes.
struct Mark {
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
    bool operator==(const Mark&) const = default;
};

class Marks {
public:
    Marks() = default;
    Marks(std::initializer_list<Mark> marks)
    {
        for (const Mark& mark : marks)
            push_back(mark);
    }
    Marks(const Marks& other) { *this = other; }
    Marks& operator=(const Marks& other)
    {
        if (this != &other) {
            resize(other.size_);
            if (size_ > 0)
                std::memcpy(data(), other.data(), size_ * sizeof(Mark));
        }
        return *this;
    }
    Marks(Marks&&) noexcept = default;
    Marks& operator=(Marks&& other) noexcept
    {
        block_ = std::move(other.block_);
        size_ = other.size_;
        other.size_ = 0;
        return *this;
    }

    // Returns the number of marks.
    std::size_t size() const noexcept { return size_; }
    // Returns true when there are none.
    bool empty() const noexcept { return size_ == 0; }

    const Mark* begin() const noexcept { return data(); }
    const Mark* end() const noexcept { return data() + size_; }
    // Returns mark i (i < size()).
    const Mark& operator[](std::size_t i) const noexcept { return data()[i]; }
    Mark& operator[](std::size_t i) noexcept { return data()[i]; }
    // Returns mark i; throws std::out_of_range past the last.
    const Mark& at(std::size_t i) const
    {
        if (i >= size_)
            throw std::out_of_range("no such mark");
        return data()[i];
    }

    // Appends a mark after the others.
    void push_back(const Mark& mark)
    {
        if (size_ == capacity())
            grow(size_ + 1);
        data()[size_++] = mark;
    }
    // Drops marks from the end, or appends empty marks at 0, until there are count.
    void resize(std::size_t count)
    {
        if (count > capacity())
            grow(count);
        for (std::size_t i = size_; i < count; ++i)
            data()[i] = Mark{};
        size_ = count;
    }

    friend bool operator==(const Marks& left, const Marks& right) noexcept
    {
        return std::equal(left.begin(), left.end(), right.begin(), right.end());
    }

private:
    Mark* data() const noexcept { return reinterpret_cast<Mark*>(block_.data()); }
    std::size_t capacity() const noexcept { return block_.size() / sizeof(Mark); }
    void grow(std::size_t least) { block_.resize(std::max({least, 2 * capacity(), std::size_t{512}}) * sizeof(Mark)); }

    rtl::OwnedBlock block_;
    std::size_t size_ = 0;
};

}
