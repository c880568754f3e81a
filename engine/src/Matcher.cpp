#include "Matcher.h"

#include "ByteBoundaries.h"
#include "Control.h"
#include "KeptWindow.h"

#include "codepage/cp936.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

namespace {

using Clock = CoarseClock;

// A window that took longer than this does not double: a costly pattern then checks the budget
// often enough to stop near it.
constexpr Clock::duration slowWindow = std::chrono::milliseconds(20);
constexpr std::size_t slowestSpan = 8;
// The first window follows the distance to the last match, up to this: dense matches come in runs
// between long gaps, and a first window as long as the last gap would decode far past the next
// match; doubling windows find a distant match at little cost (measured: 5% fewer instructions
// than 64 KiB on e-mail addresses, 7% on Chinese characters).
constexpr std::size_t largestHint = 64;
// A pattern that matches empty at line starts or ends (^\s*|\s*$) has its next match about a
// line away, however close the last one was: its first window is at least about a line long
// (measured on ^\s*|\s*$: 78 M instructions a MB with 8 bytes, 68 M with 64, 66 M with 128 to 512).
constexpr std::size_t lineWindow = 128;
// PCRE2 counts match steps per start position, so a window of many positions over costly text
// would cost positions times matchLimit. A window slides on at most this many bytes (units), and
// each of its positions gets an equal share of windowSteps, but never fewer than leastSteps; a
// window that runs out is searched again position by position with the full limit, checking the
// time between positions.
constexpr std::size_t mostSlidingBytes = 16 * 1024;
constexpr std::size_t windowSteps = 20'000'000;
constexpr std::size_t leastSteps = 1000;
// Units that the starts of one stretch of a long window may read together, a few milliseconds'
// work: a window longer than this goes to PCRE2 in stretches of starts with the clock read between.
constexpr std::size_t stretchWork = 16 << 20;
// The first two windows of a search read no clock, so they share far fewer steps: a run of quick
// searches that each read no clock stays well within a second (see TimeBudget).
constexpr std::size_t unclockedWindowSteps = 1'000'000;
// Callouts (patterns with back-references) read the clock after this many steps and compared
// units: a back-reference compares its group's length of text in one step that PCRE2 does not
// count. A callout also stands for the steps since the last one, which PCRE2 does not show it
// (`(.?\1?.{2,}\W)` backtracks through a long run between two), so each counts this many at least.
constexpr std::size_t calloutWorkBetweenChecks = 1 << 16;
constexpr std::size_t leastCalloutWork = 64;
// The number of the callouts before repeats that one start may scan again (see rewriteForPcre2).
constexpr std::uint32_t rescanCallout = 1;
// A decoding buffer larger than this is released after the call instead of kept for the next.
constexpr std::size_t keptUnits = 1 << 20;
// The next search that begins inside a window's decoded units, and the next window of a search
// that slides on from its end or begins at its partial match, match in those units, with the ones
// before the start as context, while there are at most this many before it: a dense find-all
// decodes its text about once, and a window holds little more than its own units.
constexpr std::size_t resumedUnitsMost = 4096;
// A window whose bytes, with those its first boundary depends on, are more than this is not kept
// for the next call.
constexpr std::size_t keptWindowBytes = 64 * 1024;
// A kept window drops the units before its next start's context once there are more than this.
constexpr std::size_t droppedUnitsLeast = 128;

// The thread's spare decoding buffer, between calls: the last search's units, in which it may
// have kept its window (see KeptWindow.h).
thread_local UnitBuffer spareUnits;
thread_local KeptWindow keptWindow;

// Holds PCRE2's match to start positions up to a unit while it lives, and lifts the hold however
// the match ends: the context is the thread's, and a hold left behind after a search that gave up
// would make every later search miss its matches past that unit.
class OffsetLimit {
public:
    OffsetLimit(pcre2_match_context* context, std::size_t lastStart) : context_(context)
    {
        pcre2_set_offset_limit(context_, lastStart);
    }
    OffsetLimit(const OffsetLimit&) = delete;
    OffsetLimit& operator=(const OffsetLimit&) = delete;
    ~OffsetLimit() { pcre2_set_offset_limit(context_, PCRE2_UNSET); }

private:
    pcre2_match_context* context_;
};

[[noreturn]] void giveUp(int code)
{
    switch (code) {
    case PCRE2_ERROR_NOMEMORY:
        throw std::bad_alloc();
    case PCRE2_ERROR_MATCHLIMIT:
        throw GaveUp("Regular expression too complex: match limit exceeded");
    case PCRE2_ERROR_DEPTHLIMIT:
        throw GaveUp("Regular expression too complex: depth limit exceeded");
    case PCRE2_ERROR_HEAPLIMIT:
        throw GaveUp("Regular expression too complex: heap limit exceeded");
    default: {
        std::u16string message(120, u'\0');
        const int length = pcre2_get_error_message(code, reinterpret_cast<PCRE2_UCHAR*>(message.data()),
                                                   message.size());
        message.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        throw GaveUp("Regular expression engine error: " + codepage::encode(message));
    }
    }
}

}

Matcher::Matcher(CompiledPattern& pattern, const char* text, std::size_t size, const SearchMode& mode,
                 TimeBudget& budget)
    : RawSkip(pattern, reinterpret_cast<const unsigned char*>(text), size, budget), mode_(mode)
{
    ++pattern_.users;
    budget_.watchBy(watchingControl());
}

Matcher::~Matcher()
{
    --pattern_.users;
    if (context_ && units_.size() <= keptUnits) {
        keepUnits();
        units_.swap(spareUnits);
    }
}

// Takes the thread's match context and the last call's buffer, rather than allocate them: a
// find-all searches once a match. Where the buffer holds a window of this very text, decoded for
// at least this pattern's context, the window is this search's to go on in.
void Matcher::takeUnits()
{
    context_ = &limitedMatchContext();
    units_.swap(spareUnits);
    if (mode_.firstWindow == 0)
        keptWindow.forget();
    else
        held_ = keptWindow.take(text_, size_, pattern_.contextCharacters, place_);
}

// Keeps the window, about to go back to the thread's buffer, for the next call, from the context
// of the last match's end on (the next search begins there or later), with the bytes it was
// decoded from: its first boundary depends on the run of possible lead bytes before it too.
void Matcher::keepUnits()
{
    // A pattern that steps over what cannot begin a match seldom begins the next search inside
    // the window: keeping it would cost more than it saves.
    if (!held_ || mode_.firstWindow == 0 || pattern_.startsKnown)
        return;
    if (place_.knownByte < place_.windowStart) {
        place_.knownByte = place_.windowStart;
        place_.knownUnit = place_.startUnit;
    }
    // A window that holds many units before the next start drops them, so that the bytes to keep
    // and compare are about the window's own; each character is one unit.
    std::size_t characters = 0;
    const std::size_t newBegin = place_.knownUnit > droppedUnitsLeast ? contextBegin(place_.knownByte, characters) : 0;
    const std::size_t cut = place_.knownUnit - characters;
    if (newBegin > place_.contextBegin && cut > 0) {
        // The boundaries found backwards are the decoded ones unless a search began inside a pair.
        if (advance(text_, newBegin, 0, characters, size_) != place_.knownByte)
            return;
        std::memmove(units_.data(), units_.data() + cut, (place_.unitCount - cut) * sizeof(char16_t));
        place_.unitCount -= cut;
        place_.contextBegin = newBegin;
        place_.windowStart = place_.knownByte;
        place_.startUnit = place_.knownUnit -= cut;
        if (place_.ownStart <= newBegin) {
            place_.ownStart = newBegin;
            place_.ownStartUnit = 0;
        } else {
            place_.ownStartUnit -= cut;
        }
    }
    std::size_t from = place_.contextBegin;
    while (from > 0 && isLead(text_[from - 1]) && place_.contextBegin - from < keptWindowBytes)
        --from;
    if (from > 0)
        --from;
    const std::size_t to = std::min(place_.windowEnd + 1, size_);
    if (to - from > keptWindowBytes)
        return;
    keptWindow.keep(text_, size_, pattern_.contextCharacters, from, to, place_);
}

bool Matcher::find(std::size_t start)
{
    budget_.countSearch(start);
    const bool found = findFrom(start);
    // A search that found nothing has looked at the rest of the text.
    budget_.poll(found ? end_ : size_);
    return found;
}

bool Matcher::findFrom(std::size_t start)
{
    const bool plain = mode_.firstWindow == 0;
    if (!plain && mode_.jit && !pattern_.members.empty())
        return findMember(start, begin_, end_);
    const ByteAutomaton* automaton = pattern_.automaton.get();
    if (!plain && automaton && mode_.automaton != SearchMode::Automaton::never &&
        (mode_.automaton == SearchMode::Automaton::always || automatonFaster())) {
        const bool found = automaton->find(text_, size_, start, requiredStart(start), begin_, end_, budget_);
        // PCRE2 finds its groups, where they are asked for (see group).
        groupsPending_ = found && pattern_.captureCount > 0;
        return found;
    }
    return findByPcre2(start);
}

bool Matcher::findByPcre2(std::size_t start)
{
    const bool plain = mode_.firstWindow == 0;
    const std::size_t mostSpan = std::min(std::max(mode_.mostWindow, mode_.firstWindow), mostSlidingBytes);
    std::size_t span =
        plain ? size_
              : std::clamp(pattern_.windowHint, std::min(pattern_.matchesEmpty ? lineWindow : mode_.firstWindow, mostSpan),
                           mostSpan);
    if (!plain && pattern_.startsKnown) {
        start = possibleStart(start);
        if (start == size_ && !pattern_.matchesEmpty)
            return false;
    }
    beginSearch(start, span);

    std::optional<Clock::time_point> windowStarted;
    int window = 0;
    for (;;) {
        const bool wholeRest = place_.windowEnd == size_;
        const bool clocked = window >= 2;
        const int result = matchWindow(wholeRest ? 0 : PCRE2_PARTIAL_HARD, clocked ? windowSteps : unclockedWindowSteps);
        if (result >= 0) {
            const PCRE2_SIZE* ovector = pattern_.ovector;
            begin_ = byteOffset(ovector[0]);
            end_ = advance(text_, begin_, ovector[0], ovector[1], size_);
            place_.knownByte = end_;
            place_.knownUnit = ovector[1];
            if (!plain)
                pattern_.windowHint = std::min(2 * (end_ - place_.windowStart), largestHint);
            return true;
        }
        if (result == PCRE2_ERROR_NOMATCH && wholeRest)
            return false;
        if (result != PCRE2_ERROR_NOMATCH && result != PCRE2_ERROR_PARTIAL)
            giveUp(result);

        // The clock is read from the second window on: in a dense find-all many searches slide
        // just once, and reading the clock would cost them more than the matching.
        bool slow = false;
        if (++window >= 2) {
            const Clock::time_point now = Clock::now();
            budget_.check(place_.windowEnd);
            slow = windowStarted && now - *windowStarted > slowWindow;
            windowStarted = now;
        } else {
            budget_.poll(place_.windowEnd);
        }

        if (result == PCRE2_ERROR_NOMATCH && pattern_.slidable) {
            // No match begins in this window, nor runs past its end: go on after it. Where the
            // next window begins at the run before the next required character, it keeps its
            // size: a larger one would match position by position past that run, where the skip
            // steps over the bytes (`[t,T,v,V]_\w*` reads a third of the instructions).
            span = slow ? std::max(span / 2, slowestSpan)
                 : required_ ? span
                                          : std::min(2 * span, mostSpan);
            const std::size_t next = pattern_.startsKnown ? possibleStart(place_.windowEnd) : place_.windowEnd;
            if (next == size_ && !pattern_.matchesEmpty)
                return false;
            if (next != place_.windowEnd || !resumeWindow(next, place_.unitCount, span))
                startWindow(next, span);
        } else if (result == PCRE2_ERROR_PARTIAL && pattern_.slidable &&
                   pcre2_get_startchar(pattern_.matchData) > place_.startUnit) {
            // Every start before the partial match's failed without reading past the window: the
            // next window begins there, as long as a window that slid on and with room for twice
            // what the partial match read. Growing
            // from the first start instead would search a long line's starts again and again.
            const std::size_t partialUnit = pcre2_get_startchar(pattern_.matchData);
            const std::size_t partialStart = byteOffset(partialUnit);
            span = std::max(std::min(2 * span, mostSpan), 2 * (place_.windowEnd - partialStart));
            if (!resumeWindow(partialStart, partialUnit, span))
                startWindow(partialStart, span);
        } else {
            // A match may need more text (or \G keeps matches at the search's start): grow.
            span *= 2;
            growWindow(span);
        }
    }
}

// Matches in the window from its start unit, within the window's share of steps. A long window's
// starts go to PCRE2 in stretches that read at most about stretchWork units between them, each
// followed by a look at the clock: one start can read the whole window (a[^x]*+y on a line of a's)
// at a step or two that PCRE2 counts. \G and the backtracking verbs tie PCRE2's iteration to the
// search's start, so their windows are searched again whole with the full limit instead of
// position by position. The plain search is never made to go by position: it is what the others
// are compared with.
int Matcher::matchWindow(std::uint32_t options, std::size_t steps)
{
    if (pattern_.boundByCallouts) {
        // The clock starts here at the latest, so that the callouts' first look at it is not the start.
        budget_.startClock();
        context_->callOut(&Matcher::onCallout, this);
    }
    if (mode_.positionByPosition && pattern_.slidable && mode_.firstWindow != 0)
        return matchEachPosition(place_.startUnit, place_.unitCount, options);
    // A dense find-all's small windows pay for no division.
    const std::size_t windowUnits = place_.unitCount - place_.startUnit + 1;
    if (!pattern_.slidable || windowUnits * windowUnits <= stretchWork)
        return matchStretch(place_.startUnit, place_.unitCount, options, steps);
    const std::size_t stretch = std::max<std::size_t>(stretchWork / windowUnits, 1);
    pcre2_match_context* context = context_->get();
    std::size_t unit = place_.startUnit;
    for (;;) {
        std::size_t last = std::min(unit + stretch - 1, place_.unitCount);
        // CR LF is one start: PCRE2's rule for the LF after a failed CR holds within a call only.
        if (last < place_.unitCount && units_[last] == u'\r' && last + 1 < place_.unitCount && units_[last + 1] == u'\n')
            ++last;
        int result = 0;
        {
            const OffsetLimit hold(context, last);
            result = matchStretch(unit, last, options, steps);
        }
        if (result != PCRE2_ERROR_NOMATCH || last >= place_.unitCount)
            return result;
        budget_.check(place_.windowEnd);
        unit = last + 1;
    }
}

// Matches starts fromUnit to lastStart of the window (the offset limit held there, or at the
// window's end), within a share of steps for each; a stretch that runs out is searched again start
// by start with the full limit, checking the time between them.
int Matcher::matchStretch(std::size_t fromUnit, std::size_t lastStart, std::uint32_t options, std::size_t steps)
{
    // The small windows of a dense find-all all get the full limit, without a division.
    const std::size_t positions = lastStart - fromUnit + 1;
    const auto windowLimit = positions * matchLimit <= steps
                                 ? matchLimit
                                 : static_cast<std::uint32_t>(std::max(steps / positions, leastSteps));
    context_->limitSteps(windowLimit);
    // Where PCRE2 would try every start, it is given only those that the tree says may begin a
    // match, or the few that its own compile says may (see CompiledPattern::callsEachStart). Not
    // other starts that its compile knows: letters or every character but a few are so many that a
    // call for each costs up to twice what one call for the window does (`[a-zA-z]+://[^\s]*`).
    const bool eachPossibleStart = pattern_.callsEachStart && mode_.firstWindow != 0;
    const int result = eachPossibleStart ? matchPossibleStarts(fromUnit, lastStart, options) : match(fromUnit, options);
    if (result != PCRE2_ERROR_MATCHLIMIT || windowLimit == matchLimit)
        return result;
    if (pattern_.slidable)
        return matchEachPosition(fromUnit, lastStart, options);
    context_->limitSteps(matchLimit);
    return match(fromUnit, options);
}

// Searches starts fromUnit to lastStart of the window one at a time with the full match limit,
// checking the time between them. Each is PCRE2's own unanchored search held to one position by
// the offset limit; CR LF counts as one position, so PCRE2's rule for the LF after a failed CR
// applies as it does over the whole window.
int Matcher::matchEachPosition(std::size_t fromUnit, std::size_t lastStart, std::uint32_t options)
{
    context_->limitSteps(matchLimit);
    pcre2_match_context* context = context_->get();
    int result = PCRE2_ERROR_NOMATCH;
    std::size_t unit = fromUnit;
    while (result == PCRE2_ERROR_NOMATCH && unit <= lastStart) {
        budget_.check(place_.windowEnd);
        const bool crLf = unit + 1 < place_.unitCount && units_[unit] == u'\r' && units_[unit + 1] == u'\n';
        const std::size_t last = crLf ? unit + 1 : unit;
        {
            const OffsetLimit hold(context, last);
            result = match(unit, options);
        }
        unit = last + 1;
    }
    return result;
}

// Matches the starts fromUnit to lastStart of the window that may begin a match (see
// mayBeginAt), each as PCRE2's own unanchored search held to it by the offset limit, CR LF one
// start; the others cannot begin one. No match begins at the window's end, the next window's
// first start, unless the window ends the text and the pattern may match empty. (Holding a call
// to a run of starts a few units apart instead, PCRE2 trying those between, cost more on every
// preset measured.)
int Matcher::matchPossibleStarts(std::size_t fromUnit, std::size_t lastStart, std::uint32_t options)
{
    pcre2_match_context* context = context_->get();
    const std::size_t end = std::min(lastStart + 1, place_.unitCount);
    const StopScan scan(pattern_);
    for (std::size_t unit = nextPossibleStart(scan, fromUnit, end, fromUnit); unit < end;) {
        const bool crLf = unit + 1 < place_.unitCount && units_[unit] == u'\r' && units_[unit + 1] == u'\n';
        const std::size_t last = crLf ? unit + 1 : unit;
        int result = 0;
        {
            const OffsetLimit hold(context, last);
            result = match(unit, options);
        }
        if (result != PCRE2_ERROR_NOMATCH)
            return result;
        unit = nextPossibleStart(scan, last + 1, end, fromUnit);
    }
    if (pattern_.matchesEmpty && lastStart >= place_.unitCount && place_.windowEnd == size_) {
        const OffsetLimit hold(context, place_.unitCount);
        return match(place_.unitCount, options);
    }
    return PCRE2_ERROR_NOMATCH;
}

// Returns the first unit from unit on, before end, at which a match may begin (see mayBeginAt),
// or end. Where the pattern has runs of units to stop at, eight units are compared with them at a
// time, and a start at a line start is found at the line break before it.
std::size_t Matcher::nextPossibleStart(const StopScan& scan, std::size_t unit, std::size_t end, std::size_t fromUnit) const
{
    if (unit >= end || mayBeginAt(unit, fromUnit))
        return std::min(unit, end);
    const char16_t* units = units_.data();
#if defined(__SSE2__)
    const std::size_t runCount = pattern_.stopRunCount;
    if (runCount != 0) {
        // From unit itself: where it is a line break, the unit after it may begin a match.
        for (; unit + 8 <= end; ++unit) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + unit));
            __m128i hits = _mm_setzero_si128();
            for (std::size_t run = 0; run < runCount; ++run)
                hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpgt_epi16(chunk, scan.belowFirst[run]),
                                                        _mm_cmplt_epi16(chunk, scan.aboveLast[run])));
            const int mask = _mm_movemask_epi8(hits);
            if (mask == 0) {
                unit += 7;
                continue;
            }
            unit += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
            if (mayBeginAt(unit, fromUnit))
                return unit;
            if ((units[unit] == u'\r' || units[unit] == u'\n') && unit + 1 < end && mayBeginAt(unit + 1, fromUnit))
                return unit + 1;
        }
        // The last seven units one at a time.
        --unit;
    }
#else
    (void)scan;
#endif
    while (++unit < end && !mayBeginAt(unit, fromUnit)) {
    }
    return unit;
}

// Returns true when a match may begin at the window's unit, by what the pattern's analysis knows
// of the characters that begin one, as the raw-byte skip steps (RawSkip::possibleStart): an LF
// after a CR begins none after a search from the CR, unless the pattern names one of them, and a
// character that begins a match only at a line start begins none elsewhere, nor one that the
// character after it rules out (CompiledPattern::second). The window's first unit may follow
// anything.
[[gnu::always_inline]] inline bool Matcher::mayBeginAt(std::size_t unit, std::size_t fromUnit) const
{
    const char16_t character = units_[unit];
    if (character >= 0x80)
        return pattern_.nonAsciiStarts &&
               (!pattern_.nonAsciiStartsAtLineStartOnly || lineStartAt(units_.data(), unit));
    return pattern_.asciiStarts[character] &&
           !(character == u'\n' && unit > fromUnit && units_[unit - 1] == u'\r' && !pattern_.namesLineBreak) &&
           (!pattern_.asciiStartsAtLineStartOnly[character] || lineStartAt(units_.data(), unit)) &&
           (!pattern_.second || secondMayFollow(unit));
}

// Returns true when a match may begin at the window's unit, where an ASCII character stands, by
// what may follow its first character (CompiledPattern::second): a second character, or an empty
// match or one of one character in the situations around it. At the window's first or last unit,
// whose neighbour lies outside it, one may.
[[gnu::always_inline]] inline bool Matcher::secondMayFollow(std::size_t unit) const
{
    if (unit == 0 || unit + 1 >= place_.unitCount)
        return true;
    const SecondCharacters& second = *pattern_.second;
    const char16_t next = units_[unit + 1];
    if (next >= 0x80 ? second.second.nonAscii : second.second.ascii[next])
        return true;
    const auto lineBreak = [](char16_t character) { return character == u'\r' || character == u'\n'; };
    const unsigned here = situationOf(lineBreak(units_[unit - 1]), lineBreak(units_[unit]));
    const unsigned after = situationOf(lineBreak(units_[unit]), lineBreak(next));
    return (second.emptyAt >> here & 1) != 0 || (second.oneAt >> (4 * here + after) & 1) != 0;
}

// Matches in the window from fromUnit, with the callouts that read the clock where the pattern
// has them, so that one call stops within the budget also where PCRE2 counts long work as one
// step (a back-reference's comparison, a scan that one start makes again and again) or tries every
// start of a whole text (\G, verbs); matchWindow hands the callouts to PCRE2. Inlined into its
// callers, as matchOnce is.
[[gnu::always_inline]] inline int Matcher::match(std::size_t fromUnit, std::uint32_t options)
{
    if (!pattern_.boundByCallouts)
        return matchOnce(fromUnit, options);
    calloutStop_ = nullptr;
    calloutUnit_ = fromUnit;
    const int result = matchOnce(fromUnit, options);
    if (result == PCRE2_ERROR_CALLOUT)
        throw GaveUp(calloutStop_);
    return result;
}

// Matches in the window from fromUnit; on the JIT where the pattern has it. Inlined into its
// callers: a dense find-all calls it for every window, and a call of its own costs about 1%.
[[gnu::always_inline]] inline int Matcher::matchOnce(std::size_t fromUnit, std::uint32_t options)
{
    const auto subject = reinterpret_cast<PCRE2_SPTR>(units_.data());
    pcre2_match_context* context = context_->get();
    if (pattern_.jit && mode_.jit) {
        int result = pcre2_jit_match(pattern_.code, subject, place_.unitCount, fromUnit, options, pattern_.matchData, context);
        if (pattern_.jitStartsAtLfAfterCr && (result >= 0 || result == PCRE2_ERROR_PARTIAL))
            result = jitMatchAfterLf(fromUnit, options, result);
        // Out of JIT stack, or over the match limit as the JIT counts it: the interpreter, with
        // its own limits, decides.
        if (result >= 0 || result == PCRE2_ERROR_NOMATCH || result == PCRE2_ERROR_PARTIAL ||
            result == PCRE2_ERROR_CALLOUT)
            return result;
    }
    return pcre2_match(pattern_.code, subject, place_.unitCount, fromUnit, options | PCRE2_NO_JIT, pattern_.matchData,
                       context);
}

// Returns the JIT's result of a match from fromUnit, searched again after the LF where it began at
// the LF of a CR LF whose CR it tried in the same call: no start (see
// CompiledPattern::jitStartsAtLfAfterCr). Kept out of matchOnce, whose other patterns pay nothing.
[[gnu::noinline]] int Matcher::jitMatchAfterLf(std::size_t fromUnit, std::uint32_t options, int result)
{
    const auto subject = reinterpret_cast<PCRE2_SPTR>(units_.data());
    for (;;) {
        const std::size_t start = pattern_.ovector[0];
        if (start <= fromUnit || units_[start] != u'\n' || units_[start - 1] != u'\r')
            return result;
        fromUnit = start + 1;
        result = pcre2_jit_match(pattern_.code, subject, place_.unitCount, fromUnit, options, pattern_.matchData, context_->get());
        if (result < 0 && result != PCRE2_ERROR_PARTIAL)
            return result;
    }
}

// Adds to the work since the clock was last read what the match did since the last callout: the
// length of the longest group so far, at most what a back-reference after the callout compares,
// or the way the match moved, what one item read (leastCalloutWork at least), and before a repeat
// that a start may scan again, the rest of the window; reads the clock when that work is large.
// Polls the caller's control at every callout, which reads no clock. Returns PCRE2_ERROR_CALLOUT,
// which ends the match, once the command must stop.
int Matcher::onCallout(pcre2_callout_block* block, void* data)
{
    auto& self = *static_cast<Matcher*>(data);
    const std::size_t at = block->current_position;
    std::size_t work = std::max(leastCalloutWork, at > self.calloutUnit_ ? at - self.calloutUnit_ : self.calloutUnit_ - at);
    self.calloutUnit_ = at;
    if (block->callout_number == rescanCallout) {
        // Before a repeat that may scan to the window's end, a scan that no later callout sees.
        work = std::max(work, self.place_.unitCount - at);
    } else {
        const PCRE2_SIZE* offsets = block->offset_vector;
        for (std::uint32_t group = 1; group < block->capture_top; ++group) {
            if (offsets[2 * group] != PCRE2_UNSET && offsets[2 * group + 1] > offsets[2 * group])
                work = std::max<std::size_t>(work, offsets[2 * group + 1] - offsets[2 * group]);
        }
    }
    self.calloutWork_ += work;
    if (self.calloutWork_ < calloutWorkBetweenChecks) {
        self.calloutStop_ = self.budget_.cancelReason(self.nearByte(at));
    } else {
        self.calloutWork_ = 0;
        self.calloutStop_ = self.budget_.stopReason(self.nearByte(at));
    }
    return self.calloutStop_ ? PCRE2_ERROR_CALLOUT : 0;
}

// Returns a byte at most as far into the text as the window's unit, without walking the window:
// a unit is at least a byte. The callouts report it as progress and count the budget from it.
std::size_t Matcher::nearByte(std::size_t unit) const
{
    return unit > place_.startUnit ? std::min(place_.windowStart + (unit - place_.startUnit), place_.windowEnd) : place_.windowStart;
}

bool Matcher::group(std::uint32_t g, std::size_t& begin, std::size_t& end)
{
    // The whole match is known also where the table of members or the automaton found it without PCRE2.
    if (g == 0) {
        begin = begin_;
        end = end_;
        return true;
    }
    // PCRE2's search from the first byte of the automaton's match finds that match, with its groups.
    if (groupsPending_) {
        groupsPending_ = false;
        findByPcre2(begin_);
    }
    const PCRE2_SIZE* ovector = pattern_.ovector;
    if (ovector[2 * g] == PCRE2_UNSET)
        return false;
    begin = byteOffset(ovector[2 * g]);
    end = byteOffset(ovector[2 * g + 1]);
    return true;
}

// Begins a search's first window at byte from: in the window at hand where from lies in it.
void Matcher::beginSearch(std::size_t from, std::size_t span)
{
    // A search by the table of members needs no units.
    if (!context_)
        takeUnits();
    std::size_t fromUnit = 0;
    if (!held_ || !unitOf(from, fromUnit) || !resumeWindow(from, fromUnit, span))
        startWindow(from, span);
}

// Returns true and the unit of the boundary from in the window, counted from the last match's end
// or the window's start; false where from is not a boundary there, or lies too far on.
bool Matcher::unitOf(std::size_t from, std::size_t& unit) const
{
    std::size_t position = place_.windowStart;
    unit = place_.startUnit;
    if (place_.knownByte >= place_.windowStart && place_.knownByte <= from) {
        position = place_.knownByte;
        unit = place_.knownUnit;
    }
    if (from < position || from > place_.windowEnd || from - position > 2 * resumedUnitsMost)
        return false;
    for (; position < from; ++unit)
        position += characterBytes(text_, position, size_);
    return position == from;
}

// Makes byte from, unit fromUnit of the window the start of the next window, the units before it
// its context, and decodes up to span bytes from it; returns false, changing nothing, where that
// would keep too many units before the start, or the pattern ties its matches to the search's start.
bool Matcher::resumeWindow(std::size_t from, std::size_t fromUnit, std::size_t span)
{
    if (fromUnit > resumedUnitsMost || mode_.firstWindow == 0 || !pattern_.slidable)
        return false;
    place_.windowStart = from;
    place_.startUnit = fromUnit;
    if (place_.windowEnd < size_ && place_.windowEnd - from < span)
        growWindow(span);
    return true;
}

void Matcher::startWindow(std::size_t from, std::size_t span)
{
    held_ = true;
    place_.unitCount = 0;
    std::size_t characters = 0;
    place_.contextBegin = mode_.firstWindow == 0 ? 0 : contextBegin(from, characters);
    // Context characters end at from exactly, also if a pair would straddle it.
    decode(place_.contextBegin, from, from);
    place_.ownStart = place_.windowStart = from;
    place_.ownStartUnit = place_.startUnit = place_.unitCount;
    place_.knownByte = from;
    place_.knownUnit = place_.startUnit;
    place_.windowEnd = from;
    growWindow(span);
}

void Matcher::growWindow(std::size_t span)
{
    const std::size_t target = std::min(std::max(place_.windowStart + span, place_.windowEnd + 1), size_);
    place_.windowEnd = decode(place_.windowEnd, target, size_);
    // Never end between CR and LF: ^ would match there, and $ before the CR would not see CR LF.
    if (place_.windowEnd > place_.windowStart && place_.windowEnd < size_ && text_[place_.windowEnd - 1] == '\r' && text_[place_.windowEnd] == '\n') {
        units_[place_.unitCount++] = u'\n';
        ++place_.windowEnd;
    }
}

std::size_t Matcher::contextBegin(std::size_t from, std::size_t& characters) const
{
    std::size_t boundary = from;
    for (characters = 0; characters < pattern_.contextCharacters && boundary > 0; ++characters)
        boundary = previousBoundary(text_, size_, boundary);
    return boundary;
}

// Appends the units of the characters that begin before target, a pair never reaching past
// limit; returns the byte after the last one.
std::size_t Matcher::decode(std::size_t from, std::size_t target, std::size_t limit)
{
    if (from >= target)
        return from;
    // At most one unit a byte, room for the LF that growWindow may add and for a last chunk of
    // widened bytes: size the buffer once and write through a pointer.
    const std::size_t needed = place_.unitCount + (target - from) + 1 + asciiChunk;
    if (units_.size() < needed) {
        // Doubling keeps a growing window linear; never beyond what the rest of the text decodes to.
        const std::size_t most = place_.unitCount + (size_ - from) + 1 + asciiChunk;
        units_.reserve(std::max(needed, std::min(2 * units_.size(), most)));
    }
    char16_t* out = units_.data() + place_.unitCount;
    const unsigned char* bytes = text_;
    std::size_t position = from;
    for (std::size_t pollAt = from + bytesBetweenPolls; position < target;) {
        if (position >= pollAt) {
            place_.unitCount = static_cast<std::size_t>(out - units_.data());
            budget_.poll(position);
            pollAt = position + bytesBetweenPolls;
        }
#if defined(__SSE2__)
        // Sixteen bytes are widened at once and kept up to the first non-ASCII one or target: the
        // ASCII runs of a mixed text cost a few instructions each instead of a few a byte.
        if (size_ - position >= asciiChunk) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + position));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(chunk, zero));
            const std::size_t ascii = std::min(asciiPrefix(chunk), target - position);
            out += ascii;
            position += ascii;
            if (ascii == asciiChunk || position == target)
                continue;
        }
#endif
        // A run of other characters, as Chinese text is.
        do
            position += codepage::decodeCharacter(bytes + position, limit - position, *out++);
        while (position < target && bytes[position] >= 0x80);
    }
    place_.unitCount = static_cast<std::size_t>(out - units_.data());
    return position;
}

std::size_t Matcher::byteOffset(std::size_t unit) const
{
    // A partial match that begins at the window's end, as one does at each window of a pattern
    // with an anchor, needs no walk over the window.
    if (unit == place_.unitCount)
        return place_.windowEnd;
    if (unit >= place_.startUnit)
        return advance(text_, place_.windowStart, place_.startUnit, unit, size_);
    if (unit >= place_.ownStartUnit)
        return advance(text_, place_.ownStart, place_.ownStartUnit, unit, size_);
    return advance(text_, place_.contextBegin, 0, unit, place_.ownStart);
}

}
