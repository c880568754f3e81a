#pragma once
// The one match iterator of the engine. A search decodes only a window of the text around its
// start: decoding the whole text on every call of a find-all would make it quadratic.
#include "Pattern.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <vector>

namespace engine {

// Window sizes in bytes of text: the first window a search decodes, and the most it grows to while
// it slides on without a match, never more than 16 KiB (a partial match still grows a window beyond
// that). A first size of 0 decodes the whole text with all of it as context: the plain search that
// tests compare with.
struct WindowBytes {
    std::size_t first;
    std::size_t most;
};

// Sets the window sizes of this thread's searches (tests use tiny windows).
void setWindowBytes(WindowBytes sizes);

// Returns the window sizes of this thread's searches.
WindowBytes windowBytes();

// Lets this thread's searches use the JIT where a pattern has it, or forces the interpreter (tests
// compare the two).
void setJitEnabled(bool enabled);

// Returns true when this thread's searches may use the JIT.
bool jitEnabled();

// Makes this thread's windowed searches try every window one start position at a time, as they do
// when a window runs out of match steps (tests compare the two).
void setCarefulSearch(bool always);

// Thrown when a search gives up before its answer is complete; what() is the reason.
class GaveUp : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Searches one compiled pattern in one text of code-page bytes; offsets are bytes of that text.
class Matcher {
public:
    Matcher(CompiledPattern& pattern, const char* text, std::size_t size);
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;
    ~Matcher();

    // Returns true and keeps the match when one begins at or after start (a character boundary);
    // throws GaveUp when a limit stops the search.
    bool find(std::size_t start);

    // Returns the first byte of the last match found.
    std::size_t begin() const { return begin_; }

    // Returns the byte after the last match found.
    std::size_t end() const { return end_; }

    // Returns the number of capturing groups of the pattern.
    std::uint32_t groupCount() const { return pattern_.captureCount; }

    // Returns true and stores the bytes group g took in the last match, false when it took no part.
    bool group(std::uint32_t g, std::size_t& begin, std::size_t& end) const;

    // Returns where the next search goes on after the last match: at its end, or one whole
    // character further when it was empty (CR LF is one character); size() + 1 at the end.
    std::size_t nextStart() const;

    // Returns the text's first byte.
    const char* text() const { return reinterpret_cast<const char*>(text_); }

    // Returns the text's size in bytes.
    std::size_t size() const { return size_; }

private:
    int matchWindow(std::uint32_t options);
    int matchEachPosition(std::uint32_t options);
    int match(std::size_t fromUnit, std::uint32_t options);
    void checkTime(std::chrono::steady_clock::time_point now);
    std::size_t possibleStart(std::size_t from) const;
    void startWindow(std::size_t from, std::size_t span);
    void growWindow(std::size_t span);
    std::size_t contextBegin(std::size_t from) const;
    std::size_t previousBoundary(std::size_t boundary) const;
    bool leadRunIsOdd(std::size_t end) const;
    std::size_t decode(std::size_t from, std::size_t target, std::size_t limit);
    std::size_t byteOffset(std::size_t unit) const;

    CompiledPattern& pattern_;
    MatchContext& context_;
    const unsigned char* text_;
    std::size_t size_;
    std::vector<char16_t> units_;  // the decoded window, context first, in its first unitCount_
    std::size_t unitCount_ = 0;    // units; the buffer beyond them is spare room, never cleared
    std::size_t contextBegin_ = 0; // byte where the window's context begins
    std::size_t windowStart_ = 0;  // byte where this window's search begins
    std::size_t startUnit_ = 0;    // its unit in units_
    std::size_t windowEnd_ = 0;    // byte after the last decoded character
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t searchStart_ = 0;  // byte where the current find began
    std::optional<std::chrono::steady_clock::time_point> firstCheck_;  // when its clock started
};

}
