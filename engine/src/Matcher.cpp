#include "Matcher.h"

#include "Control.h"

#include "codepage/cp936.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <time.h>

namespace engine {

namespace {

using Clock = CoarseClock;

// A command may take this long, plus an allowance for each byte it has decoded past its first
// start: a sparse search of a large text goes on at any sane rate (2 MiB a second; the slowest
// presets find all their matches at 14 MB/s or more), while a pattern that makes little headway
// stops near the base. It is wall time: PCRE2 reports no count of the work a match did, only a
// limit that cuts it off.
constexpr Clock::duration commandBudget = std::chrono::milliseconds(1500);
constexpr Clock::duration budgetPerMebibyte = std::chrono::milliseconds(500);
// A window that took longer than this does not double: a costly pattern then checks the budget
// often enough to stop near it.
constexpr Clock::duration slowWindow = std::chrono::milliseconds(20);
constexpr std::size_t slowestSpan = 8;
// The first window follows the distance to the last match, up to this: dense matches come in runs
// between long gaps, and a first window as long as the last gap would decode far past the next
// match; doubling windows find a distant match at little cost (measured: 5% fewer instructions
// than 64 KiB on e-mail addresses, 7% on Chinese characters).
constexpr std::size_t largestHint = 64;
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
// Bytes that a loop over the raw text (decoding, stepping over what begins no match) goes on
// between polls of the caller's control: well under a millisecond at the loops' speeds.
constexpr std::size_t bytesBetweenPolls = 256 << 10;
// Bytes that decoding widens at once where they are ASCII.
constexpr std::size_t asciiChunk = 16;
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

thread_local UnitBuffer spareUnits;

// The window that the last search of this thread left decoded in spareUnits, with a copy of the
// bytes it was decoded from: the next search of a find-all that begins inside it matches in it
// once those bytes compare equal, so that a changed text is never matched in its old form.
struct KeptWindow {
    const unsigned char* text = nullptr;  // null: none is kept
    std::size_t size = 0;
    std::size_t contextCharacters = 0;    // at least this many characters of context before its start
    std::size_t contextBegin = 0;
    std::size_t ownStart = 0;
    std::size_t ownStartUnit = 0;
    std::size_t windowStart = 0;
    std::size_t startUnit = 0;
    std::size_t windowEnd = 0;
    std::size_t unitCount = 0;
    std::size_t knownByte = 0;
    std::size_t knownUnit = 0;
    std::size_t bytesFrom = 0;            // bytes holds the text from here
    std::string bytes;
};

thread_local KeptWindow keptWindow;

bool isLead(unsigned char byte) { return codepage::isLeadByte(byte); }
bool isTrail(unsigned char byte) { return codepage::isTrailByte(byte); }

// Returns the bytes the character at text[position] takes, a pair never reaching limit or past.
std::size_t characterBytes(const unsigned char* text, std::size_t position, std::size_t limit)
{
    return isLead(text[position]) && position + 1 < limit && isTrail(text[position + 1]) ? 2 : 1;
}

#if defined(__SSE2__)
// Returns how many of the sixteen bytes in chunk are ASCII before the first that is not.
std::size_t asciiPrefix(__m128i chunk)
{
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
    return high == 0 ? asciiChunk : static_cast<std::size_t>(__builtin_ctz(high));
}
#endif

// Bytes from unit `from` at byte `position` up to unit `to`, a pair never reaching limit or past.
std::size_t advance(const unsigned char* text, std::size_t position, std::size_t from, std::size_t to,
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

// Why a command stopped once its time budget was spent.
constexpr const char* tooSlow = "Regular expression too slow: time limit exceeded";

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

UnitBuffer::~UnitBuffer() { std::free(data_); }

void UnitBuffer::reserve(std::size_t units)
{
    if (units <= size_)
        return;
    void* grown = std::realloc(data_, units * sizeof(char16_t));
    if (!grown)
        throw std::bad_alloc();
    data_ = static_cast<char16_t*>(grown);
    size_ = units;
}

void UnitBuffer::swap(UnitBuffer& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

CoarseClock::time_point CoarseClock::now() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

const char* TimeBudget::stopReason(std::size_t scanned)
{
    if (const char* reason = cancelReason(scanned))
        return reason;
    const Clock::time_point now = Clock::now();
    if (!started_) {
        started_ = now;
        return nullptr;
    }
    const std::size_t bytes = scanned > start_ ? scanned - start_ : 0;
    return now - *started_ > commandBudget + bytes * budgetPerMebibyte / (1 << 20) ? tooSlow : nullptr;
}

void TimeBudget::check(std::size_t scanned)
{
    if (const char* reason = stopReason(scanned))
        throw GaveUp(reason);
}

Matcher::Matcher(CompiledPattern& pattern, const char* text, std::size_t size, const SearchMode& mode,
                 TimeBudget& budget)
    : pattern_(pattern), mode_(mode), budget_(budget), text_(reinterpret_cast<const unsigned char*>(text)),
      size_(size)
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
    KeptWindow& kept = keptWindow;
    if (kept.text == text_ && kept.size == size_ && kept.contextCharacters >= pattern_.contextCharacters &&
        mode_.firstWindow != 0 && std::memcmp(text_ + kept.bytesFrom, kept.bytes.data(), kept.bytes.size()) == 0) {
        held_ = true;
        contextBegin_ = kept.contextBegin;
        ownStart_ = kept.ownStart;
        ownStartUnit_ = kept.ownStartUnit;
        windowStart_ = kept.windowStart;
        startUnit_ = kept.startUnit;
        windowEnd_ = kept.windowEnd;
        unitCount_ = kept.unitCount;
        knownByte_ = kept.knownByte;
        knownUnit_ = kept.knownUnit;
    }
    kept.text = nullptr;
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
    if (knownByte_ < windowStart_) {
        knownByte_ = windowStart_;
        knownUnit_ = startUnit_;
    }
    // A window that holds many units before the next start drops them, so that the bytes to keep
    // and compare are about the window's own; each character is one unit.
    std::size_t characters = 0;
    const std::size_t newBegin = knownUnit_ > droppedUnitsLeast ? contextBegin(knownByte_, characters) : 0;
    const std::size_t cut = knownUnit_ - characters;
    if (newBegin > contextBegin_ && cut > 0) {
        // The boundaries found backwards are the decoded ones unless a search began inside a pair.
        if (advance(text_, newBegin, 0, characters, size_) != knownByte_)
            return;
        std::memmove(units_.data(), units_.data() + cut, (unitCount_ - cut) * sizeof(char16_t));
        unitCount_ -= cut;
        contextBegin_ = newBegin;
        windowStart_ = knownByte_;
        startUnit_ = knownUnit_ -= cut;
        if (ownStart_ <= newBegin) {
            ownStart_ = newBegin;
            ownStartUnit_ = 0;
        } else {
            ownStartUnit_ -= cut;
        }
    }
    std::size_t from = contextBegin_;
    while (from > 0 && isLead(text_[from - 1]) && contextBegin_ - from < keptWindowBytes)
        --from;
    if (from > 0)
        --from;
    const std::size_t to = std::min(windowEnd_ + 1, size_);
    if (to - from > keptWindowBytes)
        return;
    KeptWindow& kept = keptWindow;
    kept.bytes.assign(reinterpret_cast<const char*>(text_ + from), to - from);
    kept.bytesFrom = from;
    kept.size = size_;
    kept.contextCharacters = pattern_.contextCharacters;
    kept.contextBegin = contextBegin_;
    kept.ownStart = ownStart_;
    kept.ownStartUnit = ownStartUnit_;
    kept.windowStart = windowStart_;
    kept.startUnit = startUnit_;
    kept.windowEnd = windowEnd_;
    kept.unitCount = unitCount_;
    kept.knownByte = knownByte_;
    kept.knownUnit = knownUnit_;
    kept.text = text_;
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
        return findMember(start);
    const ByteAutomaton* automaton = pattern_.automaton.get();
    if (!plain && automaton && mode_.automaton != SearchMode::Automaton::never &&
        (mode_.automaton == SearchMode::Automaton::always || automaton->start() == ByteAutomaton::Start::anywhere)) {
        const bool found = automaton->find(text_, size_, start, begin_, end_, budget_);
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
        plain ? size_ : std::clamp(pattern_.windowHint, std::min(mode_.firstWindow, mostSpan), mostSpan);
    if (!plain && pattern_.startsKnown) {
        start = possibleStart(start);
        if (start == size_)
            return false;
    }
    beginSearch(start, span);

    std::optional<Clock::time_point> windowStarted;
    int window = 0;
    for (;;) {
        const bool wholeRest = windowEnd_ == size_;
        const bool clocked = window >= 2;
        const int result = matchWindow(wholeRest ? 0 : PCRE2_PARTIAL_HARD, clocked ? windowSteps : unclockedWindowSteps);
        if (result >= 0) {
            const PCRE2_SIZE* ovector = pattern_.ovector;
            begin_ = byteOffset(ovector[0]);
            end_ = advance(text_, begin_, ovector[0], ovector[1], size_);
            knownByte_ = end_;
            knownUnit_ = ovector[1];
            if (!plain)
                pattern_.windowHint = std::min(2 * (end_ - windowStart_), largestHint);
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
            budget_.check(windowEnd_);
            slow = windowStarted && now - *windowStarted > slowWindow;
            windowStarted = now;
        } else {
            budget_.poll(windowEnd_);
        }

        if (result == PCRE2_ERROR_NOMATCH && pattern_.slidable) {
            // No match begins in this window, nor runs past its end: go on after it. Where the
            // next window begins at the run before the next required character, it keeps its
            // size: a larger one would match position by position past that run, where the skip
            // steps over the bytes (`[t,T,v,V]_\w*` reads a third of the instructions).
            span = slow ? std::max(span / 2, slowestSpan)
                 : pattern_.requiredKnown ? span
                                          : std::min(2 * span, mostSpan);
            const std::size_t next = pattern_.startsKnown ? possibleStart(windowEnd_) : windowEnd_;
            if (next == size_)
                return false;
            if (next != windowEnd_ || !resumeWindow(next, unitCount_, span))
                startWindow(next, span);
        } else if (result == PCRE2_ERROR_PARTIAL && pattern_.slidable &&
                   pcre2_get_startchar(pattern_.matchData) > startUnit_) {
            // Every start before the partial match's failed without reading past the window: the
            // next window begins there, as long as a window that slid on and with room for twice
            // what the partial match read. Growing
            // from the first start instead would search a long line's starts again and again.
            const std::size_t partialUnit = pcre2_get_startchar(pattern_.matchData);
            const std::size_t partialStart = byteOffset(partialUnit);
            span = std::max(std::min(2 * span, mostSpan), 2 * (windowEnd_ - partialStart));
            if (!resumeWindow(partialStart, partialUnit, span))
                startWindow(partialStart, span);
        } else {
            // A match may need more text (or \G keeps matches at the search's start): grow.
            span *= 2;
            growWindow(span);
        }
    }
}

// Finds the first member character at or after start, on the raw bytes with the pattern's table of
// members, and for a repeat the run of members it begins: what PCRE2 would match, without a window.
bool Matcher::findMember(std::size_t start)
{
    std::size_t position = start;
    std::size_t bytes = 0;
    for (std::size_t pollAt = start + bytesBetweenPolls;;) {
        position = possibleStart(position);
        if (position == size_)
            return false;
        if (isMember(position, bytes))
            break;
        position += bytes;
        if (position >= pollAt) {
            budget_.poll(position);
            pollAt = position + bytesBetweenPolls;
        }
    }
    begin_ = position;
    end_ = position + bytes;
    for (std::size_t pollAt = end_ + bytesBetweenPolls; pattern_.membersRepeat && end_ < size_ && isMember(end_, bytes);) {
        end_ += bytes;
        if (end_ >= pollAt) {
            budget_.poll(end_);
            pollAt = end_ + bytesBetweenPolls;
        }
    }
    return true;
}

// Returns true when the character at position is one of the pattern's members; stores its bytes.
bool Matcher::isMember(std::size_t position, std::size_t& bytes) const
{
    char16_t unit = 0;
    bytes = codepage::decodeCharacter(text_ + position, size_ - position, unit);
    return (pattern_.members[unit / 64] >> (unit % 64) & 1) != 0;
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
    if (mode_.positionByPosition && pattern_.slidable && mode_.firstWindow != 0)
        return matchEachPosition(startUnit_, unitCount_, options);
    // A dense find-all's small windows pay for no division.
    const std::size_t windowUnits = unitCount_ - startUnit_ + 1;
    if (!pattern_.slidable || windowUnits * windowUnits <= stretchWork)
        return matchStretch(startUnit_, unitCount_, options, steps);
    const std::size_t stretch = std::max<std::size_t>(stretchWork / windowUnits, 1);
    pcre2_match_context* context = context_->get();
    std::size_t unit = startUnit_;
    for (;;) {
        std::size_t last = std::min(unit + stretch - 1, unitCount_);
        // CR LF is one start: PCRE2's rule for the LF after a failed CR holds within a call only.
        if (last < unitCount_ && units_[last] == u'\r' && last + 1 < unitCount_ && units_[last + 1] == u'\n')
            ++last;
        int result = 0;
        {
            const OffsetLimit hold(context, last);
            result = matchStretch(unit, last, options, steps);
        }
        if (result != PCRE2_ERROR_NOMATCH || last >= unitCount_)
            return result;
        budget_.check(windowEnd_);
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
    const int result = match(fromUnit, options);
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
        budget_.check(windowEnd_);
        const bool crLf = unit + 1 < unitCount_ && units_[unit] == u'\r' && units_[unit + 1] == u'\n';
        const std::size_t last = crLf ? unit + 1 : unit;
        {
            const OffsetLimit hold(context, last);
            result = match(unit, options);
        }
        unit = last + 1;
    }
    return result;
}

// Matches in the window from fromUnit, with the callouts that read the clock where the pattern
// has them, so that one call stops within the budget also where PCRE2 counts long work as one
// step (a back-reference's comparison) or tries every start of a whole text (\G, verbs).
int Matcher::match(std::size_t fromUnit, std::uint32_t options)
{
    if (!pattern_.boundByCallouts)
        return matchOnce(fromUnit, options);
    pcre2_match_context* context = context_->get();
    // The clock starts here at the latest, so that the callouts' first look at it is not the start.
    budget_.check(windowStart_);
    pcre2_set_callout(context, &Matcher::onCallout, this);
    calloutStop_ = nullptr;
    calloutUnit_ = fromUnit;
    const int result = matchOnce(fromUnit, options);
    pcre2_set_callout(context, nullptr, nullptr);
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
        int result = pcre2_jit_match(pattern_.code, subject, unitCount_, fromUnit, options, pattern_.matchData, context);
        if (pattern_.jitStartsAtLfAfterCr && (result >= 0 || result == PCRE2_ERROR_PARTIAL))
            result = jitMatchAfterLf(fromUnit, options, result);
        // Out of JIT stack, or over the match limit as the JIT counts it: the interpreter, with
        // its own limits, decides.
        if (result >= 0 || result == PCRE2_ERROR_NOMATCH || result == PCRE2_ERROR_PARTIAL ||
            result == PCRE2_ERROR_CALLOUT)
            return result;
    }
    return pcre2_match(pattern_.code, subject, unitCount_, fromUnit, options | PCRE2_NO_JIT, pattern_.matchData,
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
        result = pcre2_jit_match(pattern_.code, subject, unitCount_, fromUnit, options, pattern_.matchData, context_->get());
        if (result < 0 && result != PCRE2_ERROR_PARTIAL)
            return result;
    }
}

// Adds to the work since the clock was last read what the match did since the last callout: the
// length of the longest group so far, at most what a back-reference after the callout compares,
// or the way the match moved, what one item read (leastCalloutWork at least); reads the clock
// when that work is large. Polls the caller's control at every callout, which reads no clock.
// Returns PCRE2_ERROR_CALLOUT, which ends the match, once the command must stop.
int Matcher::onCallout(pcre2_callout_block* block, void* data)
{
    auto& self = *static_cast<Matcher*>(data);
    const std::size_t at = block->current_position;
    std::size_t work = std::max(leastCalloutWork, at > self.calloutUnit_ ? at - self.calloutUnit_ : self.calloutUnit_ - at);
    self.calloutUnit_ = at;
    const PCRE2_SIZE* offsets = block->offset_vector;
    for (std::uint32_t group = 1; group < block->capture_top; ++group) {
        if (offsets[2 * group] != PCRE2_UNSET && offsets[2 * group + 1] > offsets[2 * group])
            work = std::max<std::size_t>(work, offsets[2 * group + 1] - offsets[2 * group]);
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
    return unit > startUnit_ ? std::min(windowStart_ + (unit - startUnit_), windowEnd_) : windowStart_;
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

// Steps from a character boundary over the characters that cannot begin a match, a pair at a
// time; returns the boundary where one may begin, or the text's end.
std::size_t Matcher::possibleStart(std::size_t from)
{
    const std::array<bool, 128>& asciiStarts = pattern_.asciiStarts;
    const bool nonAsciiStarts = pattern_.nonAsciiStarts;
    std::size_t position = pattern_.requiredKnown ? beforeRequired(from) : from;
    // In stretches with a poll after each: the byte loop tests nothing more than the stretch's end.
    while (position < size_) {
        const std::size_t stretchEnd = std::min(size_, position + bytesBetweenPolls);
        while (position < stretchEnd) {
            const unsigned char byte = text_[position];
            if (byte < 0x80) {
                // Where the CR of a CR LF began no match, PCRE2 tries none at its LF either, unless
                // the pattern names a CR or LF.
                if (asciiStarts[byte] &&
                    !(byte == '\n' && position > from && text_[position - 1] == '\r' && !pattern_.namesLineBreak))
                    return position;
                ++position;
            } else {
                if (nonAsciiStarts)
                    return position;
                position += characterBytes(text_, position, size_);
            }
        }
        budget_.poll(position);
    }
    return position;
}

// Finds, on the raw bytes from a character boundary on, the first character that every match
// holds; returns the boundary after the last character before it that no match may hold (or from),
// since a match that begins earlier would have to hold it; the text's end when none holds it.
std::size_t Matcher::beforeRequired(std::size_t from)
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
std::size_t Matcher::runBeforeRequired(std::size_t from)
{
    std::size_t found = from;
    for (;;) {
        const void* hit = std::memchr(text_ + found, pattern_.requiredByte, size_ - found);
        if (!hit)
            return size_;
        found = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - text_);
        // A byte from 0x40 on may be the second of a pair.
        if (found == from || !isTrail(text_[found]) || !isLead(text_[found - 1]) || !leadRunIsOdd(from, found))
            break;
        ++found;
    }
    requiredAt_ = found;
    const std::array<bool, 128>& inMatches = pattern_.asciiInMatches;
    std::size_t begin = found;
    if (pattern_.nonAsciiInMatches) {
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
    if (begin > from && isLead(text_[begin - 1]) && isTrail(text_[begin]) && leadRunIsOdd(from, begin))
        return begin + 1;
    return begin;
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
    std::size_t position = windowStart_;
    unit = startUnit_;
    if (knownByte_ >= windowStart_ && knownByte_ <= from) {
        position = knownByte_;
        unit = knownUnit_;
    }
    if (from < position || from > windowEnd_ || from - position > 2 * resumedUnitsMost)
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
    windowStart_ = from;
    startUnit_ = fromUnit;
    if (windowEnd_ < size_ && windowEnd_ - from < span)
        growWindow(span);
    return true;
}

void Matcher::startWindow(std::size_t from, std::size_t span)
{
    held_ = true;
    unitCount_ = 0;
    std::size_t characters = 0;
    contextBegin_ = mode_.firstWindow == 0 ? 0 : contextBegin(from, characters);
    // Context characters end at from exactly, also if a pair would straddle it.
    decode(contextBegin_, from, from);
    ownStart_ = windowStart_ = from;
    ownStartUnit_ = startUnit_ = unitCount_;
    knownByte_ = from;
    knownUnit_ = startUnit_;
    windowEnd_ = from;
    growWindow(span);
}

void Matcher::growWindow(std::size_t span)
{
    const std::size_t target = std::min(std::max(windowStart_ + span, windowEnd_ + 1), size_);
    windowEnd_ = decode(windowEnd_, target, size_);
    // Never end between CR and LF: ^ would match there, and $ before the CR would not see CR LF.
    if (windowEnd_ > windowStart_ && windowEnd_ < size_ && text_[windowEnd_ - 1] == '\r' && text_[windowEnd_] == '\n') {
        units_[unitCount_++] = u'\n';
        ++windowEnd_;
    }
}

std::size_t Matcher::contextBegin(std::size_t from, std::size_t& characters) const
{
    std::size_t boundary = from;
    for (characters = 0; characters < pattern_.contextCharacters && boundary > 0; ++characters)
        boundary = previousBoundary(boundary);
    return boundary;
}

// Steps back one character from a known boundary without decoding from the text's start. A byte
// outside 0x81-0xFE always ends a character; a run of 0x81-0xFE bytes is paired from its start,
// so only the run's parity says whether its last byte pairs with the byte after it.
std::size_t Matcher::previousBoundary(std::size_t boundary) const
{
    const unsigned char last = text_[boundary - 1];
    if (!isLead(last)) {
        if (isTrail(last) && boundary >= 2 && isLead(text_[boundary - 2]) && leadRunIsOdd(0, boundary - 1))
            return boundary - 2;
        return boundary - 1;
    }
    // A boundary before a possible trail byte ends the lead run on a whole pair; before any other
    // byte, or at the text's end, the run's last byte may stand alone.
    if (boundary < size_ && isTrail(text_[boundary]))
        return boundary >= 2 && isLead(text_[boundary - 2]) ? boundary - 2 : boundary - 1;
    return leadRunIsOdd(0, boundary) ? boundary - 1 : boundary - 2;
}

// Returns true when the run of lead bytes that ends at end, counted from boundary on at most, is
// odd: then its last byte pairs with the byte at end, where that is a trail byte.
bool Matcher::leadRunIsOdd(std::size_t boundary, std::size_t end) const
{
    std::size_t position = end;
    while (position > boundary && isLead(text_[position - 1]))
        --position;
    return (end - position) % 2 == 1;
}

// Appends the units of the characters that begin before target, a pair never reaching past
// limit; returns the byte after the last one.
std::size_t Matcher::decode(std::size_t from, std::size_t target, std::size_t limit)
{
    if (from >= target)
        return from;
    // At most one unit a byte, room for the LF that growWindow may add and for a last chunk of
    // widened bytes: size the buffer once and write through a pointer.
    const std::size_t needed = unitCount_ + (target - from) + 1 + asciiChunk;
    if (units_.size() < needed) {
        // Doubling keeps a growing window linear; never beyond what the rest of the text decodes to.
        const std::size_t most = unitCount_ + (size_ - from) + 1 + asciiChunk;
        units_.reserve(std::max(needed, std::min(2 * units_.size(), most)));
    }
    char16_t* out = units_.data() + unitCount_;
    const unsigned char* bytes = text_;
    std::size_t position = from;
    for (std::size_t pollAt = from + bytesBetweenPolls; position < target;) {
        if (position >= pollAt) {
            unitCount_ = static_cast<std::size_t>(out - units_.data());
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
    unitCount_ = static_cast<std::size_t>(out - units_.data());
    return position;
}

std::size_t Matcher::byteOffset(std::size_t unit) const
{
    // A partial match that begins at the window's end, as one does at each window of a pattern
    // with an anchor, needs no walk over the window.
    if (unit == unitCount_)
        return windowEnd_;
    if (unit >= startUnit_)
        return advance(text_, windowStart_, startUnit_, unit, size_);
    if (unit >= ownStartUnit_)
        return advance(text_, ownStart_, ownStartUnit_, unit, size_);
    return advance(text_, contextBegin_, 0, unit, ownStart_);
}

}
