#pragma once
// Steps over the raw bytes of a text that cannot begin a match of a pattern, without decoding them,
// by what the pattern's analysis knows of its matches: the characters a match may begin with, the
// character every match holds, the table of members that is the whole pattern.
#include "Pattern.h"
#include "TimeBudget.h"

#include <array>
#include <cstddef>

namespace engine {

// The skips of one pattern over one text of code-page bytes; offsets are bytes of that text. The
// search that uses them is made of them (see Matcher) and shares the pattern, the text and the
// budget they hold: a find-all makes a search for every match, and copies would cost it more than
// the skips save on dense matches.
class RawSkip {
public:
    // Skips over text (size bytes) for pattern, polling the command's budget in long loops.
    RawSkip(CompiledPattern& pattern, const unsigned char* text, std::size_t size, TimeBudget& budget);
    RawSkip(const RawSkip&) = delete;
    RawSkip& operator=(const RawSkip&) = delete;

    // Steps from a character boundary over the characters that cannot begin a match, a pair at a
    // time; returns the boundary where one may begin, or the text's end.
    std::size_t possibleStart(std::size_t from);

    // Returns the boundary at or after from where a match may begin at the earliest by the
    // character every match holds (the run before the next one; the text's end where there is
    // none), or from itself where the pattern has no such character.
    std::size_t requiredStart(std::size_t from) { return required_ ? beforeRequired(from) : from; }

    // Returns true where the pattern's automaton runs faster than PCRE2 over this text.
    bool automatonFaster() const;

    // Finds the first of the pattern's members at or after from, a character boundary, and for a
    // repeat the run of members it begins; returns false where there is none.
    bool findMember(std::size_t from, std::size_t& begin, std::size_t& end);

    // Returns true when ^ matches before position (where a character begins) in text, bytes or
    // decoded units alike: at its start, after an LF, or after a CR that no LF follows (never
    // between CR and LF). Neither byte is ever the second of a pair.
    template <typename Unit>
    static bool lineStartAt(const Unit* text, std::size_t position)
    {
        return position == 0 || text[position - 1] == '\n' || (text[position - 1] == '\r' && text[position] != '\n');
    }

protected:
    CompiledPattern& pattern_;
    const unsigned char* text_;
    std::size_t size_;
    TimeBudget& budget_;
    // The character every match holds that the skip looks for, if any: of the pattern's, the one
    // fewest in the text; and whether it is common there all the same.
    const RequiredByte* required_ = nullptr;
    bool requiredCommon_ = false;

private:
    // Only a character outside ASCII may begin a match: the skip looks for a byte from 0x80 on.
    bool onlyNonAsciiStarts_ = false;
    // The skip has a faster way to the next possible start than a look at each character.
    bool skipsToStarts_ = false;

    std::size_t startCharacter(std::size_t from, std::size_t position, const std::array<bool, 128>& asciiStops,
                               bool nonAsciiStops);
    std::size_t loneStartCharacter(std::size_t position);
    std::size_t nonAsciiCharacter(std::size_t position);
    bool isMember(std::size_t position, std::size_t& bytes) const;
    std::size_t memberAtStart(std::size_t from, std::size_t& bytes);
    template <bool Members>
    std::size_t stepOverMembers(std::size_t position, std::size_t& bytes);
    bool beginsAnywhere(std::size_t position) const;
    bool beginsAtLineStart(std::size_t position) const;
    std::size_t beforeRequired(std::size_t from);
    std::size_t runBeforeRequired(std::size_t from);

    // The last answer of beforeRequired: from requiredFrom_ on, the required character is first at
    // requiredAt_ (the text's end: nowhere), and a match may begin at requiredBegin_ at the earliest.
    // Windows that slide on towards that character need not look for it again.
    bool requiredKnown_ = false;
    std::size_t requiredFrom_ = 0;
    std::size_t requiredAt_ = 0;
    std::size_t requiredBegin_ = 0;
};

}
