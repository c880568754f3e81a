#pragma once
// A lazily built deterministic automaton over bytes for the byte patterns that ByteAutomaton writes
// without an assertion: it finds a match's end reading forward and its start reading back from
// there, each a table step a byte, where RE2 spends about 2,000 instructions on each match around
// its own two passes (locks, its program's set-up, a search for a literal prefix).
//
//     std::unique_ptr<ByteDfa> dfa = ByteDfa::forBytePattern("(?:[\\x31-\\x39])(?:[\\x30-\\x39]){4,}",
//                                                            ByteDfa::Begins::atAnyByte);
//     if (dfa && dfa->find(text, from, to, begin, end, budget) == ByteDfa::Result::found) ...
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace engine {

class TimeBudget;

class ByteDfa {
public:
    // Where a match may begin: at any byte (every byte it may begin with begins a character
    // wherever it stands), or only at a character's first byte, as the bytes from the search's
    // start on pair up.
    enum class Begins { atAnyByte, atCharacters };

    enum class Result {
        found,
        none,
        tooLarge,  // its states outgrew their bound: RE2 searches instead
    };

    // Returns the automaton of the byte pattern, which holds bytes written \xHH, classes of them,
    // (?:) groups, alternatives and greedy or lazy repeats (the form ByteAutomaton writes), or
    // nullptr for any other pattern, one that may match empty, or one too large.
    static std::unique_ptr<ByteDfa> forBytePattern(std::string_view pattern, Begins begins);

    ~ByteDfa();
    ByteDfa(const ByteDfa&) = delete;
    ByteDfa& operator=(const ByteDfa&) = delete;

    // Finds in text[from, to) the match that begins first, and of those the one a backtracker
    // prefers (leftmost first, as PCRE2 and RE2 choose); sets begin and end where found. from is
    // a character's first byte. Polls budget between stretches.
    Result find(const unsigned char* text, std::size_t from, std::size_t to, std::size_t& begin,
                std::size_t& end, TimeBudget& budget);

private:
    struct Program;
    class Lazy;
    ByteDfa();

    std::unique_ptr<Program> program_;
    std::unique_ptr<Lazy> forward_;   // leftmost first, with a new start at every byte until a match
    std::unique_ptr<Lazy> backward_;  // the pattern reversed, anchored, longest: the match's start
    bool atCharacters_ = false;
};

}
