#include "Pattern.h"

#include "JitRules.h"
#include "PatternRewrite.h"
#include "PatternSyntax.h"
#include "PatternTraits.h"
#include "Prefilter.h"
#include "codepage/cp936.h"
#include "rgx.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace {

constexpr std::size_t cacheCapacity = 8;
constexpr std::uint32_t heapLimitKibibytes = 64 * 1024;
// The JIT's own memory; a match that needs more falls back to the interpreter and its heap limit.
constexpr std::size_t jitStackFirstBytes = 32 * 1024;
constexpr std::size_t jitStackMostBytes = 4 * 1024 * 1024;

// Learns from PCRE2's compiled code which characters can begin a match: one first code unit
// (either case of an ASCII letter, to be safe under ignore-case), or a bitmap of the units below
// 256 whose bit 255 stands for all units from 255 on. A character outside ASCII always decodes to a unit of 0x80
// or more, never to an ASCII one.
void learnStarts(CompiledPattern& compiled, const pcre2_code* code)
{
    std::uint32_t type = 0;
    pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &type);
    if (type == 1) {
        std::uint32_t unit = 0;
        pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODEUNIT, &unit);
        if (unit < 0x80) {
            compiled.asciiStarts[unit] = true;
            if ((unit | 0x20) >= u'a' && (unit | 0x20) <= u'z')
                compiled.asciiStarts[unit ^ 0x20] = true;
        }
        compiled.nonAsciiStarts = unit >= 0x80;
        compiled.startsKnown = true;
        return;
    }
    const std::uint8_t* bitmap = nullptr;
    if (type != 0 || pcre2_pattern_info(code, PCRE2_INFO_FIRSTBITMAP, &bitmap) != 0 || !bitmap)
        return;
    const auto has = [bitmap](unsigned unit) { return ((bitmap[unit / 8] >> (unit % 8)) & 1) != 0; };
    for (unsigned unit = 0; unit < 0x80; ++unit)
        compiled.asciiStarts[unit] = has(unit);
    compiled.nonAsciiStarts = false;
    for (unsigned unit = 0x80; unit < 0x100; ++unit)
        compiled.nonAsciiStarts = compiled.nonAsciiStarts || has(unit);
    compiled.startsKnown = true;
}

// Learns the runs of consecutive ASCII units that a scan of decoded units stops at, where they are
// few enough (CompiledPattern::stopRuns); returns false, with none, where they are not.
bool learnStopRuns(CompiledPattern& compiled, const std::array<bool, 128>& stops)
{
    std::size_t runs = 0;
    for (char16_t unit = 0; unit < 0x80; ++unit) {
        if (!stops[unit] || (unit > 0 && stops[unit - 1]))
            continue;
        if (runs == compiled.stopRuns.size())
            return false;
        char16_t last = unit;
        while (last + 1 < 0x80 && stops[last + 1])
            ++last;
        compiled.stopRuns[runs++] = {unit, last};
    }
    compiled.stopRunCount = runs;
    return true;
}

// Returns true when PCRE2's own starts are few and rare enough in text that a call at each costs
// less than the JIT's trying every unit of a window: some ASCII punctuation, no letter or digit,
// nothing outside ASCII.
bool fewLearnedStarts(const CompiledPattern& compiled)
{
    if (compiled.nonAsciiStarts)
        return false;
    std::size_t count = 0;
    for (char16_t unit = 0; unit < 0x80; ++unit) {
        if (!compiled.asciiStarts[unit])
            continue;
        if (isAsciiAlphanumeric(unit))
            return false;
        ++count;
    }
    return count <= 4;
}

// Returns true when the pattern's tree says that every match begins at a line start: PCRE2 is then
// called only there, and most calls fail at once.
bool beginsAtLineStartsOnly(const CompiledPattern& compiled)
{
    if (!compiled.startsFromTree || compiled.nonAsciiStops)
        return false;
    for (char16_t unit = 0; unit < 0x80; ++unit)
        if (compiled.asciiStops[unit] && unit != u'\r' && unit != u'\n')
            return false;
    return true;
}

// Returns true when the raw skip finds a punctuation character that every match holds and the
// pattern begins with an unbounded repeat, as \d+\.\d+ does: the skip begins PCRE2 at the run
// before each such character, which it reads once, at less cost than RE2's reading of every byte
// and its second search for each match's start (0.89 x the instructions on both corpora;
// [0-9]+\.[0-9]{2} 0.65-0.74 x). The automaton's own states cost less still (0.59-0.64 x PCRE2's).
bool skipsToLeadingRun(const CompiledPattern& compiled, const ParsedPattern& parsed)
{
    const auto punctuation = [](const RequiredByte& required) {
        return required.byte > ' ' && !isAsciiAlphanumeric(required.byte);
    };
    const SyntaxNode& root = parsed.root;
    return std::any_of(compiled.required.begin(), compiled.required.end(), punctuation) &&
           root.kind == NodeKind::sequence && !root.children.empty() && root.children.front().kind == NodeKind::repeat &&
           root.children.front().max == SyntaxNode::unbounded;
}

// Returns which runs the pattern faster, PCRE2 or its byte automaton. The automaton, where a
// match's first byte never ends a pair, but not where PCRE2 is tried at line starts alone, nor
// where RE2 would search and PCRE2 is tried at the run before each character the skip finds,
// either of which costs less than RE2's reading of every byte. Where a match may begin at a byte
// that ends a pair, only the automaton's own states, which begin matches at characters as they
// read, and only where the skip finds no character that every match holds, or a common one: a
// rare one is found by memchr far faster than the automaton reads (`[t,T,v,V]_\w*`, with a `_` in
// 900 bytes, 2.1 x PCRE2's instructions on the main corpus; the URL or IPv4 preset, a `.` in 14-21
// bytes, 0.21-0.46 x).
CompiledPattern::Faster fasterMatcher(const CompiledPattern& compiled, const ParsedPattern& parsed, bool lineAnchored)
{
    using Faster = CompiledPattern::Faster;
    const ByteAutomaton& automaton = *compiled.automaton;
    if (automaton.start() == ByteAutomaton::Start::afterPairs) {
        if (!automaton.findsWithOwnStates())
            return Faster::pcre2;
        return compiled.required.empty() ? Faster::automaton : Faster::automatonWhereRequiredIsCommon;
    }
    return !lineAnchored && !beginsAtLineStartsOnly(compiled) &&
                   (automaton.findsWithOwnStates() || !skipsToLeadingRun(compiled, parsed))
               ? Faster::automaton
               : Faster::pcre2;
}

// Learns from the pattern's tree which characters can begin a match, and which of them only at a
// line start, where PCRE2 knows none: a ^ in one alternative keeps it from learning any.
void learnStartsFromTree(CompiledPattern& compiled, const ParsedPattern& parsed)
{
    const std::optional<StartCharacters> starts = startCharacters(parsed);
    if (!starts)
        return;
    const CharacterSet& anywhere = starts->anywhere;
    const CharacterSet& atLineStart = starts->atLineStart;
    std::array<bool, 128> asciiStarts{};
    for (unsigned unit = 0; unit < 0x80; ++unit)
        asciiStarts[unit] = anywhere.ascii[unit] || atLineStart.ascii[unit];
    const bool nonAsciiStarts = anywhere.nonAscii || atLineStart.nonAscii;
    // Starts at every character would only cost the windows that a find-all keeps; those at line
    // starts are found at the line breaks.
    if (anywhere.nonAscii && std::find(anywhere.ascii.begin(), anywhere.ascii.end(), false) == anywhere.ascii.end())
        return;
    compiled.asciiStarts = asciiStarts;
    for (unsigned unit = 0; unit < 0x80; ++unit)
        compiled.asciiStartsAtLineStartOnly[unit] = !anywhere.ascii[unit] && atLineStart.ascii[unit];
    compiled.nonAsciiStarts = nonAsciiStarts;
    compiled.nonAsciiStartsAtLineStartOnly = !anywhere.nonAscii && atLineStart.nonAscii;
    compiled.startsAtLineStartOnly = compiled.nonAsciiStartsAtLineStartOnly ||
                                     std::find(compiled.asciiStartsAtLineStartOnly.begin(),
                                               compiled.asciiStartsAtLineStartOnly.end(), true) !=
                                         compiled.asciiStartsAtLineStartOnly.end();
    compiled.asciiStops = anywhere.ascii;
    compiled.asciiStops[u'\r'] = compiled.asciiStops[u'\n'] = true;
    compiled.nonAsciiStops = anywhere.nonAscii;
    compiled.startsKnown = compiled.startsFromTree = compiled.callsEachStart = true;
    compiled.matchesEmpty = starts->emptyMatches;
    if (anywhere.nonAscii)
        return;
    std::array<bool, 128> stops = anywhere.ascii;
    const bool lineStarts = atLineStart.nonAscii || std::find(atLineStart.ascii.begin(), atLineStart.ascii.end(), true) !=
                                                        atLineStart.ascii.end();
    // LF to CR as one run: the two between them are rare.
    for (char16_t unit = u'\n'; unit <= u'\r' && lineStarts; ++unit)
        stops[unit] = true;
    learnStopRuns(compiled, stops);
}

// Learns the one byte that begins every match, where it is a character of its own at any place
// (below 0x40) and LF is not it (which the skip steps over after a CR).
void learnLoneStartByte(CompiledPattern& compiled)
{
    if (!compiled.startsKnown || compiled.nonAsciiStarts || compiled.startsAtLineStartOnly)
        return;
    const auto end = compiled.asciiStarts.end();
    const auto first = std::find(compiled.asciiStarts.begin(), end, true);
    if (first == end || std::find(first + 1, end, true) != end)
        return;
    const int byte = static_cast<int>(first - compiled.asciiStarts.begin());
    if (byte < 0x40 && byte != '\n')
        compiled.loneStartByte = byte;
}

// Learns ASCII characters that every match holds, from the pattern's tree or else from PCRE2 (its
// last such code unit, other than perhaps at the start), and what characters a match may hold
// before each: those of the pattern's items before its literal, or else of the whole pattern.
// Under ignore-case PCRE2 names a letter in one case only, so a letter is used only where case counts.
void learnRequired(CompiledPattern& compiled, const ParsedPattern& parsed, std::u16string_view units, std::int32_t flags)
{
    std::vector<RequiredCharacter> required = requiredCharacters(parsed, flags);
    std::uint32_t type = 0;
    pcre2_pattern_info(compiled.code, PCRE2_INFO_LASTCODETYPE, &type);
    std::uint32_t unit = 0;
    pcre2_pattern_info(compiled.code, PCRE2_INFO_LASTCODEUNIT, &unit);
    const bool letter = (unit | 0x20) >= u'a' && (unit | 0x20) <= u'z';
    if (required.empty() && type == 1 && unit < 0x80 && !(letter && (flags & RGX_IGNORECASE) != 0))
        required.push_back(RequiredCharacter{static_cast<char16_t>(unit), parsed.root.end});
    for (const RequiredCharacter& character : required) {
        const CharacterSet inMatches = charactersInMatches(parsed, units, character.at);
        compiled.required.push_back(
            RequiredByte{static_cast<unsigned char>(character.character), inMatches.ascii, inMatches.nonAscii});
    }
}

// Fills the table of the units that the one character's item matches, asking PCRE2 (its
// start-of-match optimisations off) over a subject of all 65536 units in order. Its JIT code takes
// a fifth to a third of the interpreter's instructions (16 M fewer for \d, some milliseconds of
// every search); the table is used only where the JIT would run the pattern.
void learnMembers(CompiledPattern& compiled, std::u16string_view item, std::uint32_t options,
                  pcre2_compile_context* context)
{
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    const std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(item.data()), item.size(), options | PCRE2_NO_START_OPTIMIZE,
                      &error, &errorOffset, context),
        &pcre2_code_free);
    const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> matchData(
        code ? pcre2_match_data_create_from_pattern(code.get(), nullptr) : nullptr, &pcre2_match_data_free);
    // Without the table the pattern only runs slower.
    if (!code || !matchData)
        return;
    // Where the JIT cannot compile it, pcre2_match runs the interpreter.
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    constexpr std::size_t unitCount = 0x10000;
    std::vector<char16_t> everyUnit(unitCount);
    for (std::size_t unit = 0; unit < unitCount; ++unit)
        everyUnit[unit] = static_cast<char16_t>(unit);
    std::vector<std::uint64_t> members(unitCount / 64);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData.get());
    const auto subject = reinterpret_cast<PCRE2_SPTR>(everyUnit.data());
    for (std::size_t start = 0; start < unitCount;) {
        const int result =
            pcre2_match(code.get(), subject, unitCount, start, 0, matchData.get(), nullptr);
        if (result == PCRE2_ERROR_NOMATCH)
            break;
        // One character's item takes one unit; anything else leaves the table unused.
        if (result < 0 || ovector[1] != ovector[0] + 1)
            return;
        members[ovector[0] / 64] |= std::uint64_t{1} << (ovector[0] % 64);
        start = ovector[1];
    }
    // An LF that follows a CR begins no match where the CR began none, unless the pattern names
    // one of them (PCRE2's rule for CR LF): a table with the LF but not the CR is left to PCRE2.
    const auto member = [&members](char16_t unit) { return (members[unit / 64] >> (unit % 64) & 1) != 0; };
    std::uint32_t namesLineBreak = 0;
    pcre2_pattern_info(compiled.code, PCRE2_INFO_HASCRORLF, &namesLineBreak);
    if (member(u'\n') && !member(u'\r') && namesLineBreak == 0)
        return;
    // The table says exactly which characters begin a match.
    for (char16_t unit = 0; unit < 0x80; ++unit)
        compiled.asciiStarts[unit] = member(unit);
    compiled.nonAsciiStarts = false;
    for (std::size_t word = 2; word < members.size() && !compiled.nonAsciiStarts; ++word)
        compiled.nonAsciiStarts = members[word] != 0;
    compiled.members = std::move(members);
}

std::unique_ptr<CompiledPattern> compile(const char* pattern, std::int32_t flags)
{
    auto compiled = std::make_unique<CompiledPattern>();
    const std::u16string units = codepage::decode(pattern);
    const ParsedPattern parsed = parsePattern(units, flags);
    const PatternTraits traits = patternTraits(parsed, units);

    // The offset limit lets a costly window be searched one start position at a time.
    std::uint32_t options = PCRE2_ALT_BSUX | PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX | PCRE2_USE_OFFSET_LIMIT;
    if (flags & RGX_IGNORECASE)
        options |= PCRE2_CASELESS;
    if (flags & RGX_DOTALL)
        options |= PCRE2_DOTALL;
    if (flags & RGX_EXTENDED)
        options |= PCRE2_EXTENDED;
    // PCRE2 10.42's start-of-match optimisations miss matches of some patterns with look-arounds
    // and back-references: (?=a)b?a on "xa", b(\r|\1?)c on "abc".
    if (traits.lookaroundOrReference)
        options |= PCRE2_NO_START_OPTIMIZE;
    // A back-reference compares its group's text in what PCRE2 counts as one step: a callout
    // before each one lets a long match be stopped on time. A window that slid on after a
    // (*COMMIT) failed would let the search go on where a search over the whole text ends: such a
    // pattern's window grows to the rest of the text, one call that tries every start there, so
    // PCRE2 puts a callout before every item and the callouts read the clock.
    // A repeat that one start may scan again and again gets a callout before it (see
    // PatternTraits::rescannedRepeats); where the tree does not say which repeats those are (an
    // item the parser does not read, such as a condition), every item gets one.
    compiled->slidable = !traits.usesStartAnchor && !traits.usesVerb;
    compiled->boundByCallouts =
        traits.usesReference || !compiled->slidable || !traits.rescannedRepeats.empty() || !parsed.understood;
    const std::uint32_t itemCallouts = compiled->slidable && parsed.understood ? 0 : PCRE2_AUTO_CALLOUT;
    const RewrittenPattern rewritten = rewriteForPcre2(units, flags, traits.usesReference, traits.rescannedRepeats);
    if (rewritten.atomicGroup)
        options |= PCRE2_NO_AUTO_POSSESS;

    const std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    if (!context)
        throw std::bad_alloc();
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);

    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    const auto compileWith = [&](std::u16string_view text, std::uint32_t wholeOptions) {
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), wholeOptions, &error,
                             &errorOffset, context.get());
    };
    const auto compileUnits = [&](std::u16string_view text, std::uint32_t extra) {
        return compileWith(text, options | extra);
    };
    // The user's own text decides whether the pattern compiles, and where it fails.
    compiled->code = compileUnits(units, 0);
    if (!compiled->code) {
        if (error == PCRE2_ERROR_NOMEMORY || error == PCRE2_ERROR_HEAP_FAILED)
            throw std::bad_alloc();
        // The last compile is of the pattern's own units, one a character, so the offset counts
        // the pattern's characters.
        compiled->error = error;
        compiled->errorOffset = errorOffset;
        return compiled;
    }
    pcre2_code* rewrittenCode = compileUnits(rewritten.units, itemCallouts);
    // Where a callout may not stand (a look-behind may refuse one), PCRE2 puts one before every item.
    if (!rewrittenCode && (traits.usesReference || !traits.rescannedRepeats.empty()))
        rewrittenCode = compileUnits(rewriteForPcre2(units, flags, false, {}).units, PCRE2_AUTO_CALLOUT);
    if (!rewrittenCode && (error == PCRE2_ERROR_NOMEMORY || error == PCRE2_ERROR_HEAP_FAILED))
        throw std::bad_alloc();
    if (rewrittenCode) {
        pcre2_code_free(compiled->code);
        compiled->code = rewrittenCode;
    }

    std::uint32_t maxLookbehind = 0;
    pcre2_pattern_info(compiled->code, PCRE2_INFO_MAXLOOKBEHIND, &maxLookbehind);
    pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &compiled->captureCount);
    // The JIT's subset has nothing that looks behind a start. Elsewhere nested look-behinds add
    // up, and two more characters let ^ and \b see the line break or word character before the
    // furthest point reached.
    const bool inSubset = inJitSubset(parsed, flags);
    compiled->contextCharacters =
        inSubset ? 0 : (traits.lookbehindOpeners + rewritten.addedLookbehinds + 1) * maxLookbehind + 2;
    // The subset's patterns look at nothing before their start, so stepping over what cannot
    // start a match changes no answer. Other patterns may step the
    // same way, with their windows' context decoded before the start, where PCRE2 knows what
    // begins a match: not with look-arounds and back-references, which turn PCRE2's
    // start-of-match optimisations off, nor with \G or a verb. A step onto the LF of a CR LF
    // keeps PCRE2's rule for it (see Matcher::possibleStart).
    // Back-references turn PCRE2's own use of what begins a match off (it misses b(\r|\1?)c on
    // "abc"), but what it learns from a compile with it is still sound for the raw-byte skip.
    std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> studied(nullptr, &pcre2_code_free);
    if (traits.usesReference && !traits.lookaround && compiled->slidable)
        studied.reset(compileWith(rewritten.units, options & ~PCRE2_NO_START_OPTIMIZE));
    const pcre2_code* startsFrom = studied ? studied.get() : compiled->code;
    std::uint32_t namesLineBreak = 0;
    pcre2_pattern_info(compiled->code, PCRE2_INFO_HASCRORLF, &namesLineBreak);
    compiled->namesLineBreak = namesLineBreak != 0;
    if (!traits.lookaround && compiled->slidable && (studied || !traits.lookaroundOrReference))
        learnStarts(*compiled, startsFrom);
    compiled->jitStartsAtLfAfterCr = inSubset && !compiled->namesLineBreak && !startsAwayFromLineBreaks(startsFrom) &&
                                     (!compiled->startsKnown || compiled->asciiStarts[u'\r']);
    if (compiled->startsKnown && (inSubset || readByPrefilter(parsed, flags)))
        learnRequired(*compiled, parsed, units, flags);
    // A subset pattern after ^ keeps them too: the JIT skips to line starts as the interpreter does.
    const bool lineAnchored = inLineAnchoredSubset(parsed, flags);
    const bool startOptimised = inSubset || lineAnchored;
    // Where PCRE2 tries every start, the tree's starts let the raw bytes be stepped over.
    if (!compiled->startsKnown && !startOptimised && !traits.lookaround && compiled->slidable)
        learnStartsFromTree(*compiled, parsed);
    // Where PCRE2 knows its few starts but is run without its start-of-match optimisations, it is
    // called at each of them as well.
    if (compiled->startsKnown && !compiled->startsFromTree && !startOptimised && compiled->slidable &&
        fewLearnedStarts(*compiled) && learnStopRuns(*compiled, compiled->asciiStarts))
        compiled->callsEachStart = true;
    // Only where a match may begin inside a line: a start at each line start alone costs no more
    // calls than the look at the character after it would save.
    if (compiled->callsEachStart && !beginsAtLineStartsOnly(*compiled))
        compiled->second = secondCharacters(parsed);
    // One character's item, alone or repeated with +, needs no match call: a match is a member
    // character, or the whole run of them.
    const OneCharacterItem item = (flags & RGX_EXTENDED) == 0 ? oneCharacterItem(parsed, units) : OneCharacterItem();
    if (item.length != 0) {
        learnMembers(*compiled, std::u16string_view(units).substr(0, item.length), options, context.get());
        compiled->membersRepeat = item.repeated;
    }
    learnLoneStartByte(*compiled);
    if (compiled->members.empty()) {
        compiled->automaton = ByteAutomaton::forPattern(parsed, compiled->namesLineBreak);
        if (compiled->automaton)
            compiled->faster = fasterMatcher(*compiled, parsed, lineAnchored);
    }
    // Outside the subset PCRE2 10.42's JIT gives the interpreter's answers on every shape that the
    // differential tests try, once its start-of-match optimisations are off (with them it misses
    // [^\x00-\xff]|x, and tries a start at the LF after a failed CR); back-references stay on the
    // interpreter, where the JIT crashes on (.?\1?.{2,}\W){2,}+ against "ab-cd-.".
    const bool jitOutsideSubset = !startOptimised && !traits.usesReference;
    if ((startOptimised && jitMayMissMatches(parsed)) || jitOutsideSubset) {
        // What can begin a match is known from the compile above; the JIT gets a compile without
        // the start-of-match optimisations, among which is the one that misses matches.
        pcre2_code* careful = compileUnits(rewritten.units, PCRE2_NO_START_OPTIMIZE | itemCallouts);
        if (!careful)
            throw std::bad_alloc();
        pcre2_code_free(compiled->code);
        compiled->code = careful;
    }
    compiled->matchData = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
    if (!compiled->matchData)
        throw std::bad_alloc();
    compiled->ovector = pcre2_get_ovector_pointer(compiled->matchData);
    // A JIT compile that fails only costs speed: the interpreter runs the pattern.
    compiled->jit = (startOptimised || jitOutsideSubset) && pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) == 0;
    return compiled;
}

struct CacheEntry {
    std::string pattern;
    std::int32_t flags;
    std::unique_ptr<CompiledPattern> compiled;
};

// Most recently used first.
thread_local std::vector<CacheEntry> cache;

// Returns true when the zero-terminated pattern holds the same bytes as known. One strcmp: a
// find-all asks once a match, and std::string's compare first measures the pattern with strlen and
// then compares, two library calls where a byte loop or strcmp is one pass.
bool samePattern(const std::string& known, const char* pattern) { return std::strcmp(known.c_str(), pattern) == 0; }

// Returns the compiled pattern from the cache's other entries, or compiles it into the cache. Kept
// out of compiledPattern, so that the call of each search in a find-all does not pay for the
// registers and the stack frame that a compile needs.
[[gnu::noinline]] CompiledPattern& cachedOrCompiled(const char* pattern, std::int32_t flags)
{
    for (std::size_t i = 1; i < cache.size(); ++i) {
        if (cache[i].flags == flags && cache[i].pattern == pattern) {
            std::swap(cache[0], cache[i]);
            return *cache.front().compiled;
        }
    }
    CacheEntry entry{pattern, flags, compile(pattern, flags)};
    if (cache.size() >= cacheCapacity) {
        // The least recently used entry that no matcher still works with (a sink may search
        // again from inside a replace or split).
        for (std::size_t i = cache.size(); i-- > 0;) {
            if (cache[i].compiled->users == 0) {
                cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    cache.insert(cache.begin(), std::move(entry));
    return *cache.front().compiled;
}

}

CompiledPattern::~CompiledPattern()
{
    pcre2_match_data_free(matchData);
    pcre2_code_free(code);
}

CompiledPattern& compiledPattern(const char* pattern, std::int32_t flags)
{
    if (!cache.empty() && cache.front().flags == flags && samePattern(cache.front().pattern, pattern))
        return *cache.front().compiled;
    return cachedOrCompiled(pattern, flags);
}

MatchContext::MatchContext()
    : jitStack_(pcre2_jit_stack_create(jitStackFirstBytes, jitStackMostBytes, nullptr)),
      context_(pcre2_match_context_create(nullptr))
{
    if (!jitStack_ || !context_) {
        pcre2_match_context_free(context_);
        pcre2_jit_stack_free(jitStack_);
        throw std::bad_alloc();
    }
    pcre2_set_match_limit(context_, matchLimit);
    pcre2_set_heap_limit(context_, heapLimitKibibytes);
    pcre2_jit_stack_assign(context_, nullptr, jitStack_);
}

MatchContext::~MatchContext()
{
    pcre2_match_context_free(context_);
    pcre2_jit_stack_free(jitStack_);
}

MatchContext& limitedMatchContext()
{
    thread_local MatchContext context;
    return context;
}

}
