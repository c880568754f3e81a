#pragma once
// Raw memory for buffers that may grow large. A block of 2 MiB or more is mapped on its own and
// asked for on huge pages: on a virtual machine every 4 KiB page fault costs microseconds, so
// filling a buffer of a few hundred megabytes in small pages takes longer than the search that
// fills it. A large block grows by remapping, without copying its content.
#include <cstddef>
#include <new>

namespace rtl {

// Returns size bytes (size > 0) of memory that is not initialised; throws std::bad_alloc.
void* allocateBlock(std::size_t size);

// Returns a block of newSize bytes (newSize > 0) that holds the first bytes of block, up to the
// smaller size, and frees block; throws std::bad_alloc and then leaves block as it was.
void* resizeBlock(void* block, std::size_t oldSize, std::size_t newSize);

// Frees a block, given the size it was allocated or last resized to.
void releaseBlock(void* block, std::size_t size) noexcept;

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
