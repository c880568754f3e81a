#include "RawSkip.h"

#include "ByteBoundaries.h"

#include "codepage/cp936.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace engine {

namespace {

// One byte in this many or more of the sample is a common required character.
constexpr std::size_t commonEvery = 32;

// Returns the one of the pattern's required characters that is fewest in a sample of the text
// (four slices spread over it), and whether it is common there: which punctuation is rare depends
// on the text, ':' being common in a log of times and '/' in a list of addresses. Nothing where
// the pattern has none. The choice is kept for the next search in the same text, as a caller that
// searches once for each match would otherwise pay for the sample each time.
const CompiledPattern::RequiredChoice* rarestRequired(CompiledPattern& pattern, const unsigned char* text,
                                                      std::size_t size)
{
    if (pattern.required.empty())
        return nullptr;
    CompiledPattern::RequiredChoice& last = pattern.requiredChoice;
    if (last.text == text && last.size == size)
        return &last;
    // One character is the choice, and how common it is counts only for the cost rule.
    if (pattern.required.size() == 1 && pattern.faster != CompiledPattern::Faster::automatonWhereRequiredIsCommon) {
        last = CompiledPattern::RequiredChoice{text, size, 0, false};
        return &last;
    }
    constexpr std::size_t slices = 4;
    constexpr std::size_t sliceBytes = 16 << 10;
    std::array<std::size_t, 256> counts{};
    const auto count = [&](std::size_t begin, std::size_t end) {
        for (std::size_t at = begin; at < end; ++at)
            ++counts[text[at]];
    };
    if (size <= slices * sliceBytes)
        count(0, size);
    else
        for (std::size_t slice = 0; slice < slices; ++slice)
            count(size / slices * slice, size / slices * slice + sliceBytes);
    const auto fewer = [&](const RequiredByte& a, const RequiredByte& b) { return counts[a.byte] < counts[b.byte]; };
    const auto rarest = std::min_element(pattern.required.begin(), pattern.required.end(), fewer);
    const std::size_t sampled = std::min(size, slices * sliceBytes);
    last = CompiledPattern::RequiredChoice{text, size, static_cast<std::size_t>(rarest - pattern.required.begin()),
                                           counts[rarest->byte] * commonEvery >= sampled};
    return &last;
}

}

RawSkip::RawSkip(CompiledPattern& pattern, const unsigned char* text, std::size_t size, TimeBudget& budget)
    : pattern_(pattern), text_(text), size_(size), budget_(budget)
{
    if (const CompiledPattern::RequiredChoice* choice = rarestRequired(pattern, text, size)) {
        required_ = &pattern.required[choice->index];
        requiredCommon_ = choice->common;
    }
    onlyNonAsciiStarts_ = pattern.nonAsciiStarts && std::none_of(pattern.asciiStarts.begin(), pattern.asciiStarts.end(),
                                                                 [](bool starts) { return starts; });
    skipsToStarts_ = required_ || pattern.loneStartByte >= 0 || onlyNonAsciiStarts_;
}

bool RawSkip::automatonFaster() const
{
    using Faster = CompiledPattern::Faster;
    return pattern_.faster == Faster::automaton ||
           (pattern_.faster == Faster::automatonWhereRequiredIsCommon && requiredCommon_);
}

std::size_t RawSkip::possibleStart(std::size_t from)
{
    std::size_t position = requiredStart(from);
    if (pattern_.loneStartByte >= 0)
        return loneStartCharacter(position);
    if (!pattern_.startsAtLineStartOnly)
        return onlyNonAsciiStarts_ ? nonAsciiCharacter(position)
                                   : startCharacter(from, position, pattern_.asciiStarts, pattern_.nonAsciiStarts);
    // A character that begins a match only at a line start is looked at only there: where the
    // skip begins, and after each line break.
    if (position < size_ && beginsAtLineStart(position))
        return position;
    for (;;) {
        position = startCharacter(from, position, pattern_.asciiStops, pattern_.nonAsciiStops);
        if (position == size_ || beginsAnywhere(position) || beginsAtLineStart(position))
            return position;
        // A line break: the next line starts after it, after the LF of a CR LF, which may begin a
        // match itself where the pattern names a line break (as in startCharacter).
        const bool crLf = text_[position] == '\r' && position + 1 < size_ && text_[position + 1] == '\n';
        if (crLf && pattern_.namesLineBreak && beginsAnywhere(position + 1))
            return position + 1;
        position += crLf ? 2 : 1;
        if (position < size_ && beginsAtLineStart(position))
            return position;
    }
}

// Steps from position, a character boundary at or after from, over the characters that are not
// stops (by the table of ASCII stops, and nonAsciiStops for every other character), a pair at a
// time; returns the boundary of the first stop, or the text's end. Kept apart from the tests for a
// line start, which the loop over the bytes of every other pattern would pay for.
[[gnu::always_inline]] inline std::size_t RawSkip::startCharacter(std::size_t from, std::size_t position,
                                                                  const std::array<bool, 128>& asciiStops,
                                                                  bool nonAsciiStops)
{
    // In stretches with a poll after each: the byte loop tests nothing more than the stretch's end.
    while (position < size_) {
        const std::size_t stretchEnd = std::min(size_, position + bytesBetweenPolls);
        while (position < stretchEnd) {
            const unsigned char byte = text_[position];
            if (byte < 0x80) {
                // Where the CR of a CR LF began no match, PCRE2 tries none at its LF either, unless
                // the pattern names a CR or LF.
                if (asciiStops[byte] &&
                    !(byte == '\n' && position > from && text_[position - 1] == '\r' && !pattern_.namesLineBreak))
                    return position;
                ++position;
            } else {
                if (nonAsciiStops)
                    return position;
                position += characterBytes(text_, position, size_);
            }
        }
        budget_.poll(position);
    }
    return position;
}

// Returns the first place of the pattern's lone start byte from position on, or the text's end:
// memchr reads a stretch in a few instructions where a loop over the bytes takes nine a byte.
std::size_t RawSkip::loneStartCharacter(std::size_t position)
{
    const auto byte = static_cast<unsigned char>(pattern_.loneStartByte);
    while (position < size_) {
        const std::size_t stretchEnd = std::min(size_, position + bytesBetweenPolls);
        if (const void* hit = std::memchr(text_ + position, byte, stretchEnd - position))
            return static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - text_);
        position = stretchEnd;
        budget_.poll(position);
    }
    return position;
}

// Returns the first byte from 0x80 on at or after position, a character boundary, or the text's
// end: every ASCII byte before it is a character of its own, so that the byte is a boundary too.
// Sixteen bytes are tested at a time, where the loop over the bytes takes nine instructions a byte.
std::size_t RawSkip::nonAsciiCharacter(std::size_t position)
{
    while (position < size_) {
        const std::size_t stretchEnd = std::min(size_, position + bytesBetweenPolls);
#if defined(__SSE2__)
        for (; position + asciiChunk <= stretchEnd; position += asciiChunk) {
            const std::size_t ascii =
                asciiPrefix(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text_ + position)));
            if (ascii != asciiChunk)
                return position + ascii;
        }
#endif
        for (; position < stretchEnd; ++position)
            if (text_[position] >= 0x80)
                return position;
        budget_.poll(position);
    }
    return position;
}

bool RawSkip::findMember(std::size_t from, std::size_t& begin, std::size_t& end)
{
    std::size_t bytes = 0;
    const std::size_t position = skipsToStarts_ ? memberAtStart(from, bytes) : stepOverMembers<false>(from, bytes);
    if (position == size_)
        return false;
    begin = position;
    end = pattern_.membersRepeat ? stepOverMembers<true>(position + bytes, bytes) : position + bytes;
    return true;
}

// Returns the first member at or after from, looking only at the possible starts; stores its bytes.
std::size_t RawSkip::memberAtStart(std::size_t from, std::size_t& bytes)
{
    std::size_t position = from;
    for (std::size_t pollAt = from + bytesBetweenPolls;;) {
        position = possibleStart(position);
        if (position == size_ || isMember(position, bytes))
            return position;
        position += bytes;
        if (position >= pollAt) {
            budget_.poll(position);
            pollAt = position + bytesBetweenPolls;
        }
    }
}

// Returns true when the character at position is one of the pattern's members; stores its bytes.
inline bool RawSkip::isMember(std::size_t position, std::size_t& bytes) const
{
    char16_t unit = 0;
    bytes = codepage::decodeCharacter(text_ + position, size_ - position, unit);
    return (pattern_.members[unit / 64] >> (unit % 64) & 1) != 0;
}

// Steps from position, a character boundary, over the characters that are members (Members) or
// are not; returns the boundary of the first other one, storing its bytes, or the text's end.
// ASCII bytes, most of a dense text, are looked up without decoding, in the table of starts,
// which for a table of members is its ASCII part.
template <bool Members>
std::size_t RawSkip::stepOverMembers(std::size_t position, std::size_t& bytes)
{
    const std::array<bool, 128>& asciiMembers = pattern_.asciiStarts;
    // Kept in locals: a store through bytes could otherwise change them, for all the compiler knows.
    const unsigned char* const text = text_;
    const std::size_t size = size_;
    std::size_t lastBytes = 1;
    while (position < size) {
        const std::size_t stretchEnd = std::min(size, position + bytesBetweenPolls);
        while (position < stretchEnd) {
            const unsigned char byte = text[position];
            if (byte < 0x80) {
                lastBytes = 1;
                if (asciiMembers[byte] != Members)
                    break;
            } else if (isMember(position, lastBytes) != Members) {
                break;
            }
            position += lastBytes;
        }
        if (position < stretchEnd)
            break;
        budget_.poll(position);
    }
    bytes = lastBytes;
    return position;
}

// Returns true when the character at position may begin a match wherever it stands.
bool RawSkip::beginsAnywhere(std::size_t position) const
{
    const unsigned char byte = text_[position];
    return byte < 0x80 ? pattern_.asciiStarts[byte] && !pattern_.asciiStartsAtLineStartOnly[byte]
                       : pattern_.nonAsciiStarts && !pattern_.nonAsciiStartsAtLineStartOnly;
}

// Returns true when position is a line start and the character there may begin a match.
bool RawSkip::beginsAtLineStart(std::size_t position) const
{
    const unsigned char byte = text_[position];
    return lineStartAt(text_, position) && (byte < 0x80 ? pattern_.asciiStarts[byte] : pattern_.nonAsciiStarts);
}

// Finds, on the raw bytes from a character boundary on, the first character that every match
// holds; returns the boundary after the last character before it that no match may hold (or from),
// since a match that begins earlier would have to hold it; the text's end when none holds it.
std::size_t RawSkip::beforeRequired(std::size_t from)
{
    if (requiredKnown_ && from >= requiredFrom_ && from <= requiredAt_)
        return requiredAt_ == size_ ? size_ : std::max(from, requiredBegin_);
    requiredKnown_ = true;
    requiredFrom_ = from;
    requiredAt_ = size_;
    requiredBegin_ = runBeforeRequired(from);
    return requiredBegin_;
}

// Returns beforeRequired's answer without its memory, keeping where the character was found.
std::size_t RawSkip::runBeforeRequired(std::size_t from)
{
    std::size_t found = from;
    for (;;) {
        const void* hit = std::memchr(text_ + found, required_->byte, size_ - found);
        if (!hit)
            return size_;
        found = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - text_);
        // A byte from 0x40 on may be the second of a pair.
        if (found == from || !isTrail(text_[found]) || !isLead(text_[found - 1]) || !leadRunIsOdd(text_, from, found))
            break;
        ++found;
    }
    requiredAt_ = found;
    const std::array<bool, 128>& inMatches = required_->asciiInMatches;
    std::size_t begin = found;
    if (required_->nonAsciiInMatches) {
        // Any byte from 0x40 on may belong to a pair, and a pair may be in a match: only a byte
        // below 0x40 (or 0x7F) is surely a character of its own.
        while (begin > from && ((text_[begin - 1] >= 0x40 && text_[begin - 1] != 0x7F) || inMatches[text_[begin - 1]]))
            --begin;
        return begin;
    }
    while (begin > from && text_[begin - 1] < 0x80 && inMatches[text_[begin - 1]])
        --begin;
    // The byte before begin belongs to a character that no match holds, ASCII or not. Its
    // character ends there, unless it is a lead byte that pairs with the byte at begin.
    if (begin > from && isLead(text_[begin - 1]) && isTrail(text_[begin]) && leadRunIsOdd(text_, from, begin))
        return begin + 1;
    return begin;
}

}
