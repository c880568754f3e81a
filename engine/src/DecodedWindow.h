#pragma once
// A decoded window of a text: its units, and where they lie in the text.
#include <cstddef>
#include <cstdlib>
#include <utility>

namespace engine {

// Decoded units in memory from malloc, grown by realloc: a large buffer then grows by remapping its
// pages rather than by a copy beside the old ones, so that a window grown to the end of a long line
// needs little more than its own size.
class UnitBuffer {
public:
    UnitBuffer() = default;
    UnitBuffer(const UnitBuffer&) = delete;
    UnitBuffer& operator=(const UnitBuffer&) = delete;
    // Inline, as swap: a find-all makes a Matcher, and with it a buffer, for every match.
    ~UnitBuffer() { std::free(data_); }

    // Returns the first unit.
    char16_t* data() const { return data_; }

    // Returns how many units the buffer holds room for.
    std::size_t size() const { return size_; }

    // Returns unit i.
    char16_t& operator[](std::size_t i) { return data_[i]; }
    char16_t operator[](std::size_t i) const { return data_[i]; }

    // Makes room for at least units, keeping the content; throws std::bad_alloc.
    void reserve(std::size_t units);

    // Exchanges the two buffers.
    void swap(UnitBuffer& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

private:
    char16_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Where a decoded window's units lie in its text, in bytes of the text and units of the buffer.
struct WindowPlace {
    std::size_t contextBegin = 0; // byte where the window's context begins
    // Byte and unit from which the characters were decoded up to the text's end as the limit of a
    // pair; before it they end there exactly.
    std::size_t ownStart = 0;
    std::size_t ownStartUnit = 0;
    std::size_t windowStart = 0;  // byte where this window's search begins
    std::size_t startUnit = 0;    // its unit in the buffer
    std::size_t windowEnd = 0;    // byte after the last decoded character
    std::size_t unitCount = 0;    // units; the buffer beyond them is spare room, never cleared
    // A boundary in the window past ownStart and its unit, from where the unit of the next
    // search's start is counted: the end of the last match.
    std::size_t knownByte = 0;
    std::size_t knownUnit = 0;
};

}
