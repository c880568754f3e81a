#include "rtl/TMemoryStream.h"

#include <algorithm>
#include <cstring>

void TMemoryStream::Write(const void* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::size_t end = position_ + size;
    if (end > bytes_.size()) {
        // Double the capacity ourselves: a stream that grows by small writes must stay linear.
        if (end > bytes_.capacity())
            bytes_.reserve(std::max(end, bytes_.capacity() * 2));
        bytes_.resize(end);
    }
    std::memcpy(bytes_.data() + position_, data, size);
    position_ = end;
}

std::size_t TMemoryStream::Read(void* data, std::size_t size)
{
    const std::size_t count = std::min(size, bytes_.size() - position_);
    if (count > 0)
        std::memcpy(data, bytes_.data() + position_, count);
    position_ += count;
    return count;
}

void TMemoryStream::Seek(std::size_t offset) noexcept { position_ = std::min(offset, bytes_.size()); }
