/*
 * Hands out raw memory from malloc below 2 MiB and from an anonymous mapping of whole huge pages
 * from there up. No block records its source: resizeBlock and releaseBlock infer it from the size
 * passed in, so that must be the size last asked for. A failed allocation raises std::bad_alloc.
 */
#include "rtl/MemoryBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rtl {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

bool isLarge(std::size_t size) { return size >= hugePage; }

// Whole huge pages, so that the kernel can place the mapping on a huge-page boundary.
std::size_t mappedSize(std::size_t size) { return (size + hugePage - 1) & ~(hugePage - 1); }

void* mapLarge(std::size_t size)
{
    void* block = ::mmap(nullptr, mappedSize(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    // Only advice: where the kernel has no huge pages the block works all the same.
    ::madvise(block, mappedSize(size), MADV_HUGEPAGE);
    return block;
}

void* allocateSmall(std::size_t size)
{
    void* block = std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

}

void adviseHugePages(void* buffer, std::size_t size) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    // The start rounds up and the end down, so only whole huge pages inside the buffer are
    // advised: 5 MiB starting at address 1 MiB gives 2 to 6 MiB.
    const std::uintptr_t first = (address + hugePage - 1) & ~std::uintptr_t{hugePage - 1};
    const std::uintptr_t end = (address + size) & ~std::uintptr_t{hugePage - 1};
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void* allocateBlock(std::size_t size) { return isLarge(size) ? mapLarge(size) : allocateSmall(size); }

void* resizeBlock(void* block, std::size_t oldSize, std::size_t newSize)
{
    if (isLarge(oldSize) && isLarge(newSize)) {
        // The kernel moves the pages instead of copying their bytes; a failure leaves the old
        // block valid.
        void* moved = ::mremap(block, mappedSize(oldSize), mappedSize(newSize), MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            throw std::bad_alloc();
        return moved;
    }
    if (!isLarge(oldSize) && !isLarge(newSize)) {
        void* moved = std::realloc(block, newSize);
        if (!moved)
            throw std::bad_alloc();
        return moved;
    }
    // The size crosses 2 MiB, so the source changes. Allocating first keeps the old block intact
    // if that throws.
    void* moved = allocateBlock(newSize);
    std::memcpy(moved, block, std::min(oldSize, newSize));
    releaseBlock(block, oldSize);
    return moved;
}

void releaseBlock(void* block, std::size_t size) noexcept
{
    if (isLarge(size))
        ::munmap(block, mappedSize(size));
    else
        std::free(block);
}

}
