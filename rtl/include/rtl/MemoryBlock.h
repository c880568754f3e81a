#pragma once
// Raw memory for buffers that may grow large. A block of 2 MiB or more is mapped on its own and
// asked for on huge pages: on a virtual machine every 4 KiB page fault costs microseconds, so
// filling a buffer of a few hundred megabytes in small pages takes longer than the search that
// fills it. A large block grows by remapping, without copying its content.
#include <cstddef>
#include <cstring>
#include <new>

namespace rtl {

// Returns size bytes (size > 0) of memory that is not initialised; throws std::bad_alloc.
void* allocateBlock(std::size_t size);

// Returns a block of newSize bytes (newSize > 0) that holds the first bytes of block, up to the
// smaller size, and frees block; throws std::bad_alloc and then leaves block as it was.
void* resizeBlock(void* block, std::size_t oldSize, std::size_t newSize);

// Frees a block, given the size it was allocated or last resized to.
void releaseBlock(void* block, std::size_t size) noexcept;

// Asks for huge pages over the whole 2 MiB pages inside a buffer that was allocated elsewhere (a
// string's, say), before it is first touched; only a hint, which the kernel may ignore.
void adviseHugePages(void* buffer, std::size_t size) noexcept;

// Copies size bytes between buffers that do not overlap. Up to 16 bytes are copied inline, as two
// copies of a fixed size that may overlap each other: a find-all copies millions of short matches,
// and a call to memcpy for each costs more than the copy.
inline void copyBytes(char* to, const char* from, std::size_t size) noexcept
{
    if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

// Owns one such block, which can be handed on without a copy.
class OwnedBlock {
public:
    OwnedBlock() = default;
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    OwnedBlock(OwnedBlock&& other) noexcept : block_(other.block_), size_(other.size_)
    {
        other.block_ = nullptr;
        other.size_ = 0;
    }
    OwnedBlock& operator=(OwnedBlock&& other) noexcept
    {
        if (this != &other) {
            releaseBlock(block_, size_);
            block_ = other.block_;
            size_ = other.size_;
            other.block_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }
    ~OwnedBlock() { releaseBlock(block_, size_); }

    // Returns the block's first byte, null while it has none.
    char* data() const noexcept { return static_cast<char*>(block_); }

    // Returns the block's size in bytes.
    std::size_t size() const noexcept { return size_; }

    // Makes the block size bytes long (size > 0), keeping its first bytes up to the smaller size.
    void resize(std::size_t size)
    {
        block_ = block_ ? resizeBlock(block_, size_, size) : allocateBlock(size);
        size_ = size;
    }

private:
    void* block_ = nullptr;
    std::size_t size_ = 0;
};

// An allocator that gives the standard containers these blocks.
template <typename T>
struct BlockAllocator {
    using value_type = T;

    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateBlock(count * sizeof(T)));
    }

    void deallocate(T* block, std::size_t count) noexcept { releaseBlock(block, count * sizeof(T)); }

    template <typename U>
    bool operator==(const BlockAllocator<U>&) const noexcept
    {
        return true;
    }
};

}
