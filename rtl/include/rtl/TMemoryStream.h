#pragma once
// TMemoryStream: the platform's growable in-memory byte stream, with a read/write position.
#include "rtl/MemoryBlock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

class TMemoryStream {
public:
    // Writes size bytes at the position, growing the stream as needed; moves the position on.
    // Inline: a find-all writes two integers a match.
    void Write(const void* data, std::size_t size)
    {
        if (size == 0)
            return;
        const std::size_t end = position_ + size;
        if (end > storage_.size())
            Grow(end);
        std::memcpy(storage_.data() + position_, data, size);
        position_ = end;
        size_ = std::max(size_, end);
    }
    // Reads up to size bytes from the position into data; returns the count read.
    std::size_t Read(void* data, std::size_t size);
    // Makes room for size bytes in all, so that writes up to that size never move the content.
    void Reserve(std::size_t size);
    // Moves the position to the given byte offset from the start (clamped to the size).
    void Seek(std::size_t offset) noexcept;
    // Returns the stream's size in bytes.
    std::size_t Size() const noexcept { return size_; }
    // Hands the storage over, its first Size() bytes being the content, and leaves the stream
    // empty.
    rtl::OwnedBlock TakeStorage() noexcept;

private:
    void Grow(std::size_t end);

    // Room beyond the size stays untouched: a large reserve costs no memory until written.
    rtl::OwnedBlock storage_;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};
