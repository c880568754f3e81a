/*
 * Resizes blocks between sizes below and above a megabyte and checks that the bytes common to both
 * sizes survive. Blocks are filled with a known pattern, resized, compared, overwritten and
 * released.
 */
#include "rtl/MemoryBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t megabyte = std::size_t{1} << 20;

void fill(void* block, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(block);
    // The second term differs from page to page, so a misplaced page shows: byte 0 holds 0, byte
    // 4096 holds 1.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 4096);
}

bool holdsFill(const void* block, std::size_t size)
{
    std::vector<unsigned char> expected(size);
    fill(expected.data(), size);
    return std::memcmp(block, expected.data(), size) == 0;
}

}

TEST(MemoryBlock, ResizingKeepsTheContentAcrossTheLargeBlockSize)
{
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t to;
    };
    for (const Case c : {Case{"small to small", 100, 5000}, Case{"small to large", 1000, 3 * megabyte},
                         Case{"large to larger", 3 * megabyte, 9 * megabyte + 5},
                         Case{"large to smaller large", 9 * megabyte, 2 * megabyte},
                         Case{"large to small", 4 * megabyte, 3000}}) {
        void* block = rtl::allocateBlock(c.from);
        fill(block, c.from);
        // The caller keeps track of the size: resizing takes the old one, and the release below
        // takes the new one.
        block = rtl::resizeBlock(block, c.from, c.to);
        EXPECT_TRUE(holdsFill(block, std::min(c.from, c.to))) << c.name;
        // The whole new size is usable.
        std::memset(block, 0, c.to);
        rtl::releaseBlock(block, c.to);
    }
}
