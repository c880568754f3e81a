#include "rtl/TMemoryStream.h"

#include "rtl/MemoryBlock.h"

TMemoryStream::~TMemoryStream() { rtl::releaseBlock(bytes_, capacity_); }

std::size_t TMemoryStream::Read(void* data, std::size_t size)
{
    const std::size_t count = std::min(size, size_ - position_);
    if (count > 0)
        std::memcpy(data, bytes_ + position_, count);
    position_ += count;
    return count;
}

void TMemoryStream::Reserve(std::size_t size)
{
    if (size <= capacity_)
        return;
    bytes_ = static_cast<char*>(bytes_ ? rtl::resizeBlock(bytes_, capacity_, size) : rtl::allocateBlock(size));
    capacity_ = size;
}

// Doubling keeps a stream that grows by small writes linear.
void TMemoryStream::Grow(std::size_t end) { Reserve(std::max(end, capacity_ * 2)); }

void TMemoryStream::Seek(std::size_t offset) noexcept { position_ = std::min(offset, size_); }
