/*
 * Writes to memory streams and reads them back, once through millions of tiny writes and once
 * around seeks and overwrites. A shared helper rewinds and reads the whole content for comparison.
 */
#include "rtl/TMemoryStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Moves the stream's position, so a later write would not continue where the last one ended.
std::string contentOf(TMemoryStream& stream)
{
    std::string content(stream.Size(), '\0');
    stream.Seek(0);
    EXPECT_EQ(stream.Read(content.data(), content.size()), content.size());
    return content;
}

}

TEST(TMemoryStream, SmallWritesGrowItWithoutLosingBytes)
{
    // Six megabytes: the stream grows from small blocks into mapped ones and on by remapping.
    TMemoryStream stream;
    std::string expected;
    for (int i = 0; i < 2'000'000; ++i) {
        // The low three bytes of i make every piece different, so a lost or shifted one shows: 258
        // gives 2, 1, 0.
        const char piece[3] = {static_cast<char>(i), static_cast<char>(i >> 8), static_cast<char>(i >> 16)};
        stream.Write(piece, sizeof piece);
        expected.append(piece, sizeof piece);
    }
    EXPECT_EQ(stream.Size(), expected.size());
    EXPECT_EQ(contentOf(stream), expected);
}

TEST(TMemoryStream, WritesAtThePositionAndReadsNoFurtherThanTheSize)
{
    struct Case {
        const char* name;
        std::size_t reserve;
    };
    for (const Case c : {Case{"without reserve", 0}, Case{"reserved beyond the size", 64}}) {
        TMemoryStream stream;
        stream.Reserve(c.reserve);
        stream.Write("abcdef", 6);
        stream.Seek(2);
        stream.Write("XY", 2);
        EXPECT_EQ(stream.Size(), 6u) << c.name << ": overwriting inside keeps the size";
        // Stops at 6, the size, even when 64 bytes are reserved.
        stream.Seek(100);
        char rest[8];
        EXPECT_EQ(stream.Read(rest, sizeof rest), 0u) << c.name << ": the seek stops at the end";
        EXPECT_EQ(contentOf(stream), "abXYef") << c.name;
    }
}
