#pragma once
// Where the characters of a text in code page 936 begin and end, read from its raw bytes: a
// character is one byte, or a lead byte 0x81-0xFE with the trail byte after it. Defined here so
// that they inline into the loops of a search, which call them for every match.
#include "codepage/cp936.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>

namespace engine {

// Bytes that decoding widens at once where they are ASCII.
inline constexpr std::size_t asciiChunk = 16;

// Returns true when byte may begin a pair.
inline bool isLead(unsigned char byte) { return codepage::isLeadByte(byte); }

// Returns true when byte may end a pair.
inline bool isTrail(unsigned char byte) { return codepage::isTrailByte(byte); }

// Returns the bytes the character at text[position] takes, a pair never reaching limit or past.
inline std::size_t characterBytes(const unsigned char* text, std::size_t position, std::size_t limit)
{
    return isLead(text[position]) && position + 1 < limit && isTrail(text[position + 1]) ? 2 : 1;
}

#if defined(__SSE2__)
// Returns how many of the sixteen bytes in chunk are ASCII before the first that is not.
inline std::size_t asciiPrefix(__m128i chunk)
{
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
    return high == 0 ? asciiChunk : static_cast<std::size_t>(__builtin_ctz(high));
}
#endif

// Bytes from unit `from` at byte `position` up to unit `to`, a pair never reaching limit or past.
inline std::size_t advance(const unsigned char* text, std::size_t position, std::size_t from, std::size_t to,
                           std::size_t limit)
{
    std::size_t unit = from;
    while (unit < to) {
#if defined(__SSE2__)
        // ASCII bytes are one unit each and go sixteen at a time up to the first other byte: a
        // match far into a window of mostly ASCII text is reached without a test a byte. A short
        // way, as between dense matches, is walked a byte at a time.
        if (to - unit >= asciiChunk && limit - position >= asciiChunk) {
            const std::size_t ascii = asciiPrefix(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position)));
            unit += ascii;
            position += ascii;
            if (ascii == asciiChunk)
                continue;
        }
#endif
        position += characterBytes(text, position, limit);
        ++unit;
    }
    return position;
}

// Returns true when the run of lead bytes of text that ends at end, counted from boundary on at
// most, is odd: then its last byte pairs with the byte at end, where that is a trail byte.
inline bool leadRunIsOdd(const unsigned char* text, std::size_t boundary, std::size_t end)
{
    std::size_t position = end;
    while (position > boundary && isLead(text[position - 1]))
        --position;
    return (end - position) % 2 == 1;
}

// Steps back one character from a known boundary of text (size bytes) without decoding from the
// text's start. A byte outside 0x81-0xFE always ends a character; a run of 0x81-0xFE bytes is
// paired from its start, so only the run's parity says whether its last byte pairs with the byte
// after it.
inline std::size_t previousBoundary(const unsigned char* text, std::size_t size, std::size_t boundary)
{
    const unsigned char last = text[boundary - 1];
    if (!isLead(last)) {
        if (isTrail(last) && boundary >= 2 && isLead(text[boundary - 2]) && leadRunIsOdd(text, 0, boundary - 1))
            return boundary - 2;
        return boundary - 1;
    }
    // A boundary before a possible trail byte ends the lead run on a whole pair; before any other
    // byte, or at the text's end, the run's last byte may stand alone.
    if (boundary < size && isTrail(text[boundary]))
        return boundary >= 2 && isLead(text[boundary - 2]) ? boundary - 2 : boundary - 1;
    return leadRunIsOdd(text, 0, boundary) ? boundary - 1 : boundary - 2;
}

}
