/*
 * Reads a growable memory block through a position that Seek clamps to size_; a position beyond it
 * would make the unsigned subtraction in Read wrap.
 */
#include "rtl/TMemoryStream.h"

#include <utility>

std::size_t TMemoryStream::Read(void* data, std::size_t size)
{
    const std::size_t count = std::min(size, size_ - position_);
    if (count > 0)
        std::memcpy(data, storage_.data() + position_, count);
    position_ += count;
    return count;
}

void TMemoryStream::Reserve(std::size_t size)
{
    if (size > storage_.size())
        storage_.resize(size);
}

// Doubling keeps a stream that grows by small writes linear.
void TMemoryStream::Grow(std::size_t end) { Reserve(std::max(end, storage_.size() * 2)); }

void TMemoryStream::Seek(std::size_t offset) noexcept { position_ = std::min(offset, size_); }

rtl::OwnedBlock TMemoryStream::TakeStorage() noexcept
{
    // The block handed over can be larger than the bytes in use, and their count is lost here.
    size_ = 0;
    position_ = 0;
    return std::move(storage_);
}
