#pragma once
// TMemoryStream: the platform's growable in-memory byte stream, with a read/write position.
#include <cstddef>
#include <memory>

class TMemoryStream {
public:
    // Writes size bytes at the position, growing the stream as needed; moves the position on.
    void Write(const void* data, std::size_t size);
    // Reads up to size bytes from the position into data; returns the count read.
    std::size_t Read(void* data, std::size_t size);
    // Makes room for size bytes in all, so that writes up to that size never move the content.
    void Reserve(std::size_t size);
    // Moves the position to the given byte offset from the start (clamped to the size).
    void Seek(std::size_t offset) noexcept;
    // Returns the stream's size in bytes.
    std::size_t Size() const noexcept { return size_; }

private:
    // Room beyond the size stays untouched: a large reserve costs no memory until written.
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};
