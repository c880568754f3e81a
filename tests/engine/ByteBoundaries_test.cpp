// The character boundaries read from raw bytes, held to the code page's decoder walking from the
// text's start, over texts made of the bytes where pairing is ambiguous.
#include "ByteBoundaries.h"

#include "codepage/cp936.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

// The boundaries of text as the decoder finds them from its start, the text's end included.
std::vector<std::size_t> decodedBoundaries(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::vector<std::size_t> boundaries{0};
    for (std::size_t position = 0; position < text.size();) {
        char16_t unit = 0;
        position += codepage::decodeCharacter(bytes + position, text.size() - position, unit);
        boundaries.push_back(position);
    }
    return boundaries;
}

// Checks every boundary's step back, and the walk forward over units, against the decoder.
void expectBoundariesAsDecoded(const std::string& text)
{
    SCOPED_TRACE(testing::PrintToString(text));
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::vector<std::size_t> boundaries = decodedBoundaries(text);
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        EXPECT_EQ(engine::previousBoundary(bytes, text.size(), boundaries[i]), boundaries[i - 1]) << "at " << boundaries[i];
        EXPECT_EQ(engine::characterBytes(bytes, boundaries[i - 1], text.size()), boundaries[i] - boundaries[i - 1]);
    }
    for (std::size_t from = 0; from < boundaries.size(); ++from) {
        for (std::size_t to = from; to < boundaries.size(); ++to)
            ASSERT_EQ(engine::advance(bytes, boundaries[from], from, to, text.size()), boundaries[to]);
    }
}

TEST(ByteBoundaries, RunsOfPossibleLeadBytesPairFromTheirStart)
{
    const std::vector<std::string> texts = {
        "\x81\x81\x81\x40",           // an odd run: its last byte pairs with the trail byte
        "\x81\x81\x40",               // an even run: the trail byte stands alone
        "\x81\x81\x81",               // a run at the text's end: its last byte alone
        "\xB0\xA1\xB0\xA1\xB0",       // pairs, and a lead byte with nothing after it
        "a\x81\x7F\x81\x80\xFF\x80",  // lead bytes before 0x7F, 0x80 and 0xFF
        "\x80\x81\x40\xFF\xFE\xFE\x0A",
        std::string("\x81\x00\x81\x40", 4),
        "abc\xD6\xD0\xCE\xC4 \xA1\xA1\x81\x81\x81\x81\x81\x81\x81\x41xyz",
    };
    for (const std::string& text : texts)
        expectBoundariesAsDecoded(text);
}

TEST(ByteBoundaries, RandomTextsOfAmbiguousBytes)
{
    // Bytes that end, begin or take part in a pair, and those that never do.
    const unsigned char alphabet[] = {0x0A, 0x40, 0x41, 0x7F, 0x80, 0x81, 0xA1, 0xB0, 0xFE, 0xFF};
    std::mt19937 random(936);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<std::size_t> length(1, 40);
    for (int round = 0; round < 2000; ++round) {
        std::string text(length(random), '\0');
        for (char& byte : text)
            byte = static_cast<char>(alphabet[pick(random)]);
        expectBoundariesAsDecoded(text);
        if (testing::Test::HasFailure())
            return;
    }
}

#if defined(__SSE2__)
TEST(ByteBoundaries, AsciiPrefixStopsAtTheFirstOtherByte)
{
    for (std::size_t first = 0; first <= engine::asciiChunk; ++first) {
        unsigned char chunk[engine::asciiChunk];
        for (std::size_t i = 0; i < engine::asciiChunk; ++i)
            chunk[i] = i < first ? 'a' : 0x81;
        EXPECT_EQ(engine::asciiPrefix(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk))), first);
    }
}
#endif

}
