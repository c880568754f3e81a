#include "rtl/TMemoryStream.h"

#include <algorithm>
#include <cstring>

void TMemoryStream::Write(const void* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::size_t end = position_ + size;
    // Doubling keeps a stream that grows by small writes linear.
    if (end > capacity_)
        Reserve(std::max(end, capacity_ * 2));
    std::memcpy(bytes_.get() + position_, data, size);
    position_ = end;
    size_ = std::max(size_, end);
}

std::size_t TMemoryStream::Read(void* data, std::size_t size)
{
    const std::size_t count = std::min(size, size_ - position_);
    if (count > 0)
        std::memcpy(data, bytes_.get() + position_, count);
    position_ += count;
    return count;
}

void TMemoryStream::Reserve(std::size_t size)
{
    if (size <= capacity_)
        return;
    auto grown = std::make_unique_for_overwrite<char[]>(size);
    if (size_ > 0)
        std::memcpy(grown.get(), bytes_.get(), size_);
    bytes_ = std::move(grown);
    capacity_ = size;
}

void TMemoryStream::Seek(std::size_t offset) noexcept { position_ = std::min(offset, size_); }
