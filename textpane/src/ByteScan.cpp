/*
 * Scans raw bytes for the starts of lines and for the last byte that cannot lead a double-byte
 * pair. With SSE2 both scans take 16 bytes at a time and leave the remainder to a plain loop;
 * without it that loop does all the work.
 */
#include "ByteScan.h"

#include "codepage/cp936.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textpane {

namespace {

constexpr std::size_t chunk = 16;

// A CR before LF adds nothing, since the LF adds the start: in "a\r\nb" at base 0 only 3 is added.
// For a CR in the last place, following stands in for the next byte. Starts are kept in 32 bits,
// so base + offset + 1 must fit.
void appendStartAfter(const unsigned char* data, std::size_t length, int following, std::size_t base, std::size_t offset,
                      std::vector<std::uint32_t>& starts)
{
    if (data[offset] == '\r') {
        const int next = offset + 1 < length ? data[offset + 1] : following;
        if (next == '\n')
            return;
    }
    starts.push_back(static_cast<std::uint32_t>(base + offset + 1));
}

}

void appendLineStarts(const unsigned char* data, std::size_t length, int following, std::size_t base,
                      std::vector<std::uint32_t>& starts)
{
    std::size_t offset = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; offset + chunk <= length; offset += chunk) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
        unsigned breaks = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
        while (breaks != 0) {
            // The lowest set bit is the earliest break, so the starts are added in ascending
            // order.
            appendStartAfter(data, length, following, base, offset + static_cast<std::size_t>(__builtin_ctz(breaks)), starts);
            breaks &= breaks - 1;
        }
    }
#endif
    for (; offset < length; ++offset)
        if (data[offset] == '\r' || data[offset] == '\n')
            appendStartAfter(data, length, following, base, offset, starts);
}

// Returns length when there is no such byte, as for empty data.
std::size_t lastNonLeadByte(const unsigned char* data, std::size_t length)
{
    std::size_t end = length;
#if defined(__SSE2__)
    // As signed bytes the lead bytes 0x81-0xFE are -127 to -2.
    const __m128i belowLead = _mm_set1_epi8(-128);
    const __m128i aboveLead = _mm_set1_epi8(-1);
    while (end >= chunk) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + end - chunk));
        const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(bytes, belowLead), _mm_cmplt_epi8(bytes, aboveLead));
        // The mask drops the upper 16 bits, which the inversion sets.
        const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(lead)) & 0xFFFFu;
        // The highest set bit is the last such byte: for 0x24, 31 - 26 = 5.
        if (others != 0)
            return end - chunk + static_cast<std::size_t>(31 - __builtin_clz(others));
        end -= chunk;
    }
#endif
    while (end > 0) {
        --end;
        if (!codepage::isLeadByte(data[end]))
            return end;
    }
    return length;
}

}
