#pragma once
// A deterministic automaton over the raw code-page-936 bytes for the patterns it can take: each
// character or class of the pattern becomes the byte sequences that decode to it, and our own
// automaton (ByteDfa) or, where the pattern tests ^, $, \A or \z, RE2 (in its Latin-1 mode, which
// reads bytes and chooses leftmost first as PCRE2 does) runs it without decoding anything. Its
// matches begin only at character boundaries and are the ones PCRE2 finds in the decoded text.
//
//     std::unique_ptr<ByteAutomaton> automaton = ByteAutomaton::forPattern(parsed, namesLineBreak);
//     if (automaton && automaton->find(text, size, start, start, begin, end, budget)) ...
#include <array>
#include <bitset>
#include <cstddef>
#include <memory>
#include <string>

namespace re2 {
class RE2;
}

namespace engine {

class ByteDfa;
struct ParsedPattern;
class TimeBudget;

class ByteAutomaton {
public:
    // How a match's first byte tells that it begins at a character boundary.
    enum class Start {
        anywhere,      // every first byte of a match begins a character wherever it stands
        afterPairs,    // a match may begin at a byte that can end a pair: counted after the bytes before it
    };

    // Returns the automaton of the parsed pattern, or nullptr when the pattern holds what it does
    // not take (a ^ or $ where a match may already or still read characters, other anchors than
    // \A \z, look-arounds, back-references, atomic or possessive parts, verbs, a match
    // that may be empty, lone lead bytes in a class ...). namesLineBreak: the pattern names CR or
    // LF, so that PCRE2 may begin a match at the LF of a CR LF after one at the CR failed.
    static std::unique_ptr<ByteAutomaton> forPattern(const ParsedPattern& parsed, bool namesLineBreak);

    ~ByteAutomaton();
    ByteAutomaton(const ByteAutomaton&) = delete;
    ByteAutomaton& operator=(const ByteAutomaton&) = delete;

    // Returns true and sets begin and end to the first match that begins at a character boundary
    // at or after start (itself a boundary), as PCRE2 chooses it, looking from earliest on (a
    // boundary at or after start before which no match begins); polls budget between stretches.
    bool find(const unsigned char* text, std::size_t size, std::size_t start, std::size_t earliest,
              std::size_t& begin, std::size_t& end, TimeBudget& budget) const;

    // Returns the RE2 pattern it runs, for tests and benchmarks.
    const std::string& bytePattern() const { return bytePattern_; }

    // Returns how its matches are kept to character boundaries.
    Start start() const { return start_; }

    // Returns true when it finds matches with its own automaton rather than RE2's.
    bool findsWithOwnStates() const { return dfa_ != nullptr; }

private:
    ByteAutomaton(std::string bytePattern, Start start, std::size_t longestMatch);
    static std::unique_ptr<ByteAutomaton> made(std::string bytePattern, Start start, std::size_t longestMatch,
                                               const std::bitset<256>& firstBytes, const std::bitset<256>& heldBytes,
                                               bool notAfterCr);
    // Returns where a search from from with no bound on a match's length ends its window: at the
    // first byte that no match holds a stretch or more after from, or the text's end where there is
    // none within two stretches, so that one RE2 call reads about a stretch.
    std::size_t barrierAfterStretch(const unsigned char* text, std::size_t size, std::size_t from) const;
    // Finds the first match in text[windowStart, windowEnd) (with text[contextStart, contextEnd)
    // around it for RE2's assertions): the whole match, or RE2's group of it; polls budget.
    bool match(const unsigned char* text, std::size_t contextStart, std::size_t contextEnd, std::size_t windowStart,
               std::size_t windowEnd, std::size_t& found, std::size_t& matchEnd, TimeBudget& budget) const;

    std::string bytePattern_;
    Start start_;
    std::size_t longestMatch_;  // bytes a match and every attempt at one reads at most; 0: no bound
    std::unique_ptr<re2::RE2> re2_;
    // For a pattern without assertions, our own automaton of the same byte pattern, which finds
    // each match at a fraction of RE2's cost a call; dropped for RE2 once its states outgrow their
    // bound. The automaton is its thread's (see Pattern.h), as are the states it builds.
    mutable std::unique_ptr<ByteDfa> dfa_;
    std::array<bool, 256> firstBytes_{};  // bytes a match may begin with
    std::array<bool, 256> barriers_{};    // bytes no match holds (for Start::anywhere)
    bool hasBarriers_ = false;
    // What barrierAfterStretch found last, in the text of that address and size: a barrier, and
    // where its scan found none. The automaton is its thread's (see Pattern.h), as is this.
    mutable const unsigned char* barrierText_ = nullptr;
    mutable std::size_t barrierTextSize_ = 0;
    mutable std::size_t barrierAt_ = 0;
    mutable std::size_t noBarrierBefore_ = 0;
    bool notAfterCr_ = false;   // no match begins at the LF of a CR LF, unless the search does
    bool crBeforeMatch_ = false;  // a match found at a CR begins after it: the CR made its ^ hold
    bool crAfterMatch_ = false;   // a match found with a CR at its end ends before it: its $ took the CR
    int groups_ = 1;            // the match and RE2's groups: where the pattern's match begins
};

}
