#include "ByteAutomaton.h"

#include "ByteDfa.h"

#include "PatternSyntax.h"
#include "TimeBudget.h"
#include "codepage/cp936.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <limits>
#include <optional>

namespace engine {

namespace {

using Bytes = std::bitset<256>;

constexpr std::size_t noBound = std::numeric_limits<std::size_t>::max();
// Bytes searched between two polls of the caller's control, where a match's length is bounded.
constexpr std::size_t stretchBytes = 256 << 10;
// RE2 takes counted repeats up to this many.
constexpr std::uint32_t mostRepeat = 1000;
// Bytes RE2 may use for one pattern's program and its automaton's states.
constexpr std::int64_t automatonMemory = 64 << 20;

Bytes byteRange(unsigned first, unsigned last)
{
    Bytes bytes;
    for (unsigned byte = first; byte <= last; ++byte)
        bytes.set(byte);
    return bytes;
}

const Bytes leadBytes = byteRange(0x81, 0xFE);
const Bytes trailBytes = byteRange(0x40, 0xFE).reset(0x7F);
// Bytes that never end a pair: a character that begins with one begins where it stands.
const Bytes pairlessBytes = ~trailBytes;

// The byte sequences of one character out of a set of units: single bytes, and pairs by lead byte.
struct ByteForm {
    Bytes singles;
    std::array<Bytes, 126> trails{};  // by lead byte - 0x81
    bool loneLead = false;            // the set holds a lead byte standing alone

    Bytes firstBytes() const
    {
        Bytes first = singles;
        for (unsigned lead = 0; lead < trails.size(); ++lead)
            if (trails[lead].any())
                first.set(lead + 0x81);
        return first;
    }

    bool hasPairs() const
    {
        return std::any_of(trails.begin(), trails.end(), [](const Bytes& trail) { return trail.any(); });
    }
};

// Returns the byte sequences that decode to a unit of the set, as codepage::decodeCharacter reads them.
ByteForm byteForm(const UnitSet& set)
{
    // Every pair and every byte from 0x80 on decodes to a unit from 0x80 on: an ASCII set is its
    // single bytes, found without looking at the pairs (most classes, at every compile).
    if (set.empty() || set.ranges().back().second < 0x80) {
        ByteForm form;
        for (const auto& [first, last] : set.ranges())
            for (char32_t unit = first; unit <= last; ++unit)
                form.singles.set(unit);
        return form;
    }
    auto units = std::make_unique<std::bitset<0x10000>>();
    for (const auto& [first, last] : set.ranges())
        for (char32_t unit = first; unit <= last; ++unit)
            units->set(unit);
    ByteForm form;
    for (unsigned byte = 0; byte < 0x80; ++byte)
        form.singles[byte] = (*units)[byte];
    form.singles[0x80] = (*units)[codepage::detail::euroSign];
    form.singles[0xFF] = (*units)[codepage::detail::byteFFCharacter];
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        form.loneLead = form.loneLead || (*units)[codepage::undecodableBase + lead];
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F &&
                (*units)[codepage::detail::pairTable[codepage::detail::pairIndex(static_cast<unsigned char>(lead),
                                                                                 static_cast<unsigned char>(trail))]])
                form.trails[lead - 0x81].set(trail);
    }
    return form;
}

std::string hexByte(unsigned byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

// Returns the RE2 class of the bytes (not empty), a single byte as itself. A single byte above 0x7F
// is written as once repeated: RE2 (2022-06-01) loses it where it takes a literal prefix common to
// alternatives out in front of them in Latin-1 (it finds nothing for (?:\x80a|\x80b) in "\x80b").
std::string byteClass(const Bytes& bytes)
{
    if (bytes.count() == 1)
        for (unsigned byte = 0; byte < 256; ++byte)
            if (bytes[byte])
                return byte < 0x80 ? hexByte(byte) : hexByte(byte) + "{1}";
    std::string text = "[";
    for (unsigned byte = 0; byte < 256;) {
        if (!bytes[byte]) {
            ++byte;
            continue;
        }
        unsigned last = byte;
        while (last + 1 < 256 && bytes[last + 1])
            ++last;
        text += hexByte(byte);
        if (last > byte) {
            text += '-';
            text += hexByte(last);
        }
        byte = last + 1;
    }
    return text + "]";
}

// Returns the alternatives of the byte form (not empty): its single bytes, then its pairs, with
// lead bytes of the same trail bytes in one class.
std::string alternatives(const ByteForm& form)
{
    std::vector<std::string> branches;
    if (form.singles.any())
        branches.push_back(byteClass(form.singles));
    std::array<bool, 126> done{};
    for (unsigned lead = 0; lead < form.trails.size(); ++lead) {
        if (done[lead] || form.trails[lead].none())
            continue;
        Bytes leads;
        for (unsigned other = lead; other < form.trails.size(); ++other)
            if (!done[other] && form.trails[other] == form.trails[lead]) {
                leads.set(other + 0x81);
                done[other] = true;
            }
        branches.push_back(byteClass(leads) + byteClass(form.trails[lead]));
    }
    if (branches.size() == 1)
        return branches.front();
    std::string text = "(?:";
    for (std::size_t i = 0; i < branches.size(); ++i)
        text += (i ? "|" : "") + branches[i];
    return text + ")";
}

std::size_t addBytes(std::size_t a, std::size_t b) { return a == noBound || b == noBound ? noBound : a + b; }

std::size_t timesBytes(std::size_t a, std::uint32_t times)
{
    if (a == noBound || times == SyntaxNode::unbounded)
        return a == 0 ? 0 : noBound;
    return a * times;
}

// A part of the pattern as RE2 reads it over bytes, with what a search needs to know of it.
struct Piece {
    std::string text;
    Bytes first;               // bytes a match of it may begin with
    Bytes held;                // bytes a match of it may hold
    bool nullable = true;      // it may match the empty string
    std::size_t longest = 0;   // bytes a match of it takes at most; noBound: no bound
    UnitSet firstCharacters;   // characters a match of it may begin with, and end with
    UnitSet lastCharacters;
    bool repeats = false;      // it holds a repeat of more than once
    bool tests = false;        // it holds an assertion, which RE2 tests with the whole text around the window
    bool lineStart = false;    // it holds a ^, written as RE2's own (see Place)
    bool lineEnd = false;      // it holds a $, written to take a CR after the match (see Place)

    void addAssertionsOf(const Piece& part)
    {
        tests = tests || part.tests;
        lineStart = lineStart || part.lineStart;
        lineEnd = lineEnd || part.lineEnd;
    }
};

// Where a part of the pattern stands: whether every way to it and every way on from it match
// nothing. Only there do ^ and $ become RE2's: RE2's multi-line ^ and $ know LF alone, and a line
// break of the dialect is CR, LF or CR LF. So ^ is RE2's after LF and at the text's start, the
// whole pattern is tried once more from each CR with its ^ taken as true, and $ takes a CR after
// the match or stands before LF or at the text's end; the CRs are left out of the match found.
struct Place {
    bool atStart = false;
    bool atEnd = false;
};

// RE2's own multi-line ^, which the search after a CR writes as nothing.
constexpr std::string_view re2LineStart = "(?m:^)";

// Returns the quantifier RE2 writes for min to max, lazy or greedy.
std::string quantifier(std::uint32_t min, std::uint32_t max, Greed greed)
{
    char text[32];
    if (min == 0 && max == SyntaxNode::unbounded)
        std::snprintf(text, sizeof text, "*");
    else if (min == 1 && max == SyntaxNode::unbounded)
        std::snprintf(text, sizeof text, "+");
    else if (min == 0 && max == 1)
        std::snprintf(text, sizeof text, "?");
    else if (max == SyntaxNode::unbounded)
        std::snprintf(text, sizeof text, "{%u,}", min);
    else if (min == max)
        std::snprintf(text, sizeof text, "{%u}", min);
    else
        std::snprintf(text, sizeof text, "{%u,%u}", min, max);
    return std::string(text) + (greed == Greed::lazy ? "?" : "");
}

// Returns the piece of one character out of units, or nothing for a lead byte standing alone,
// which is a character only where no trail byte follows: RE2 cannot look at the byte after it.
std::optional<Piece> characterPiece(const UnitSet& units)
{
    const ByteForm form = byteForm(units);
    if (form.loneLead || (form.singles.none() && !form.hasPairs()))
        return std::nullopt;
    Bytes held = form.firstBytes();
    for (const Bytes& trails : form.trails)
        held |= trails;
    return Piece{alternatives(form), form.firstBytes(), held, false, form.hasPairs() ? 2u : 1u, units, units, false};
}

// Returns true for a group that matches what its body matches: no atomic group or look-around.
bool matchesItsBody(const SyntaxNode& group)
{
    return group.group == GroupKind::capturing || group.group == GroupKind::nonCapturing ||
           group.group == GroupKind::options;
}

std::optional<Piece> translate(const SyntaxNode& node, Place place = {});

// Returns true for an item that matches nothing but may test where it stands.
bool matchesNothing(const SyntaxNode& node)
{
    return node.kind == NodeKind::assertion || node.kind == NodeKind::optionSetting || node.kind == NodeKind::ignored;
}

std::optional<Piece> sequencePiece(const std::vector<SyntaxNode>& items, Place place = {})
{
    Piece whole;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SyntaxNode& item = items[i];
        const Place itemPlace{place.atStart && std::all_of(items.begin(), items.begin() + i, matchesNothing),
                              place.atEnd && std::all_of(items.begin() + i + 1, items.end(), matchesNothing)};
        const std::optional<Piece> part = translate(item, itemPlace);
        if (!part)
            return std::nullopt;
        whole.text += part->text;
        whole.held |= part->held;
        if (whole.nullable) {
            whole.first |= part->first;
            whole.firstCharacters.add(part->firstCharacters);
        }
        if (!part->nullable)
            whole.lastCharacters = UnitSet();
        whole.lastCharacters.add(part->lastCharacters);
        whole.nullable = whole.nullable && part->nullable;
        whole.longest = addBytes(whole.longest, part->longest);
        whole.repeats = whole.repeats || part->repeats;
        whole.addAssertionsOf(*part);
    }
    return whole;
}

// Returns the piece of an assertion where it stands, or nothing where RE2 cannot test it so.
std::optional<Piece> assertionPiece(AssertionKind assertion, Place place)
{
    Piece piece;
    piece.tests = true;
    switch (assertion) {
    // The search gives RE2 the whole text around its window: \A and \z are its own.
    case AssertionKind::subjectStart: piece.text = "\\A"; return piece;
    case AssertionKind::subjectEnd: piece.text = "\\z"; return piece;
    case AssertionKind::lineStart:
        if (!place.atStart)
            return std::nullopt;
        piece.text = re2LineStart;
        piece.lineStart = true;
        return piece;
    case AssertionKind::lineEnd:
        if (!place.atEnd)
            return std::nullopt;
        piece.text = "(?:\\r|(?m:$))";
        piece.lineEnd = true;
        return piece;
    default: return std::nullopt;
    }
}

std::optional<Piece> translate(const SyntaxNode& node, Place place)
{
    switch (node.kind) {
    case NodeKind::literal:
    case NodeKind::characterSet: return characterPiece(node.units);
    case NodeKind::sequence: return sequencePiece(node.children, place);
    case NodeKind::assertion: return assertionPiece(node.assertion, place);
    case NodeKind::alternation: {
        Piece whole;
        whole.nullable = false;
        whole.text = "(?:";
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const std::optional<Piece> branch = translate(node.children[i], place);
            if (!branch)
                return std::nullopt;
            whole.text += (i ? "|" : "") + branch->text;
            whole.first |= branch->first;
            whole.held |= branch->held;
            whole.firstCharacters.add(branch->firstCharacters);
            whole.lastCharacters.add(branch->lastCharacters);
            whole.repeats = whole.repeats || branch->repeats;
            whole.addAssertionsOf(*branch);
            whole.nullable = whole.nullable || branch->nullable;
            whole.longest = std::max(whole.longest, branch->longest);
        }
        whole.text += ")";
        return whole;
    }
    case NodeKind::group: {
        if (!matchesItsBody(node))
            return std::nullopt;
        std::optional<Piece> body = translate(node.children.at(0), place);
        if (body)
            body->text = "(?:" + body->text + ")";
        return body;
    }
    case NodeKind::repeat: {
        // A repeat of what may match empty ends its loop by PCRE2's own rules, which RE2 need not share.
        std::optional<Piece> body = translate(node.children.at(0));
        if (!body || node.greed == Greed::possessive || (body->nullable && node.max > 1) || node.min > mostRepeat ||
            (node.max != SyntaxNode::unbounded && node.max > mostRepeat))
            return std::nullopt;
        // A repeat of a repeat whose turns may end where the next begins, as (a+)+, is where PCRE2
        // backtracks without end and gives up: its answer stays PCRE2's, limits and all.
        if (node.max == SyntaxNode::unbounded && body->repeats && body->firstCharacters.overlaps(body->lastCharacters))
            return std::nullopt;
        body->repeats = body->repeats || node.max > 1;
        body->text = "(?:" + body->text + ")" + quantifier(node.min, node.max, node.greed);
        body->nullable = body->nullable || node.min == 0;
        body->longest = timesBytes(body->longest, node.max);
        if (node.max == 0)
            body->first.reset();
        return body;
    }
    case NodeKind::optionSetting:
    case NodeKind::ignored: return Piece{};
    default: return std::nullopt;
    }
}

// What a part of the pattern becomes where its match must begin with a byte that always begins a
// character: the part with its first character narrowed, or nothing when no match is left.
struct Narrowed {
    std::string text;
    bool none = false;
};

// Returns the part narrowed to matches whose first byte always begins a character, or nothing where
// narrowing it would change the order in which PCRE2 tries its matches (a first item that may match
// empty). Narrowing drops matches, never reorders them: a repeat's first time round is written out.
std::optional<Narrowed> pairlessStart(const SyntaxNode& node)
{
    switch (node.kind) {
    case NodeKind::literal:
    case NodeKind::characterSet: {
        const Bytes first = byteForm(node.units).singles & pairlessBytes;
        return first.none() ? Narrowed{{}, true} : Narrowed{byteClass(first)};
    }
    case NodeKind::sequence: {
        if (node.children.empty())
            return std::nullopt;
        const std::optional<Piece> head = translate(node.children.front());
        if (!head || head->nullable)
            return std::nullopt;
        std::optional<Narrowed> narrowed = pairlessStart(node.children.front());
        const std::vector<SyntaxNode> tail(node.children.begin() + 1, node.children.end());
        const std::optional<Piece> rest = sequencePiece(tail);
        if (!narrowed || !rest)
            return std::nullopt;
        narrowed->text += rest->text;
        return narrowed;
    }
    case NodeKind::alternation: {
        Narrowed whole{{}, true};
        for (const SyntaxNode& branch : node.children) {
            const std::optional<Narrowed> narrowed = pairlessStart(branch);
            if (!narrowed)
                return std::nullopt;
            if (narrowed->none)
                continue;
            whole.text += (whole.none ? "" : "|") + narrowed->text;
            whole.none = false;
        }
        if (!whole.none)
            whole.text = "(?:" + whole.text + ")";
        return whole;
    }
    case NodeKind::group: {
        if (!matchesItsBody(node))
            return std::nullopt;
        std::optional<Narrowed> body = pairlessStart(node.children.at(0));
        if (body && !body->none)
            body->text = "(?:" + body->text + ")";
        return body;
    }
    case NodeKind::repeat: {
        const std::optional<Piece> body = translate(node.children.at(0));
        if (!body || node.min == 0 || node.greed == Greed::possessive)
            return std::nullopt;
        std::optional<Narrowed> first = pairlessStart(node.children.at(0));
        if (!first || first->none || node.max == 1)
            return first;
        const std::uint32_t max = node.max == SyntaxNode::unbounded ? node.max : node.max - 1;
        first->text = "(?:" + first->text + ")(?:" + body->text + ")" + quantifier(node.min - 1, max, node.greed);
        return first;
    }
    default: return std::nullopt;
    }
}

// Returns the position of the last character boundary at or before limit, counting from from (a
// boundary): a byte outside 0x81-0xFE always ends a character, and a run of them from a boundary
// is whole pairs.
std::size_t boundaryBefore(const unsigned char* text, std::size_t from, std::size_t limit)
{
    for (std::size_t at = limit; at > from; --at)
        if (!leadBytes[text[at - 1]])
            return at;
    return from + ((limit - from) & ~std::size_t{1});
}

}

std::unique_ptr<ByteAutomaton> ByteAutomaton::made(std::string bytePattern, Start start, std::size_t longestMatch,
                                                   const std::bitset<256>& firstBytes,
                                                   const std::bitset<256>& heldBytes, bool notAfterCr)
{
    std::unique_ptr<ByteAutomaton> automaton(new ByteAutomaton(std::move(bytePattern), start, longestMatch));
    automaton->notAfterCr_ = notAfterCr;
    for (unsigned byte = 0; byte < 256; ++byte) {
        automaton->firstBytes_[byte] = firstBytes[byte];
        automaton->barriers_[byte] = !heldBytes[byte];
    }
    automaton->hasBarriers_ = !heldBytes.all();
    // RE2 refuses what grows beyond its limits (counted repeats of large classes): PCRE2 takes it.
    if (!automaton->re2_->ok())
        return nullptr;
    automaton->groups_ = automaton->re2_->NumberOfCapturingGroups() + 1;
    return automaton;
}

std::unique_ptr<ByteAutomaton> ByteAutomaton::forPattern(const ParsedPattern& parsed, bool namesLineBreak)
{
    if (!parsed.understood)
        return nullptr;
    std::optional<Piece> whole = translate(parsed.root, Place{true, true});
    if (!whole || whole->nullable)
        return nullptr;
    // The CRs that ^ and $ take are told from the match's own bytes where it neither begins with
    // a line break nor, with a $, holds a CR.
    const bool linesTested = whole->lineStart || whole->lineEnd;
    if (linesTested && (whole->first['\r'] || whole->first['\n'] || (whole->lineEnd && whole->held['\r'])))
        return nullptr;
    if (whole->lineStart) {
        std::string afterCr = whole->text;
        for (std::size_t at; (at = afterCr.find(re2LineStart)) != std::string::npos;)
            afterCr.erase(at, re2LineStart.size());
        whole->text = "\\r(?:" + afterCr + ")|(?:" + whole->text + ")";
    }
    if (linesTested) {
        whole->held.set('\r');
        whole->longest = addBytes(whole->longest, 2);
    }
    const std::size_t longest = whole->longest == noBound ? 0 : whole->longest;
    // Without a CR or LF of its own the pattern does not begin a match at the LF of a CR LF after
    // an attempt at its CR: the search looks again after such an LF, which stays linear where a
    // match's length is bounded.
    const bool notAfterCr = whole->first['\n'] && !namesLineBreak;
    if (notAfterCr && longest == 0)
        return nullptr;
    if ((whole->first & trailBytes).none()) {
        std::unique_ptr<ByteAutomaton> automaton =
            made(whole->text, Start::anywhere, longest, whole->first, whole->held, notAfterCr);
        if (automaton) {
            automaton->crBeforeMatch_ = whole->lineStart;
            automaton->crAfterMatch_ = whole->lineEnd;
            if (!whole->tests)
                automaton->dfa_ = ByteDfa::forBytePattern(automaton->bytePattern_, ByteDfa::Begins::atAnyByte);
        }
        return automaton;
    }
    // The bytes before such a match are the automaton's own: its window is all RE2 sees.
    if (notAfterCr || whole->tests)
        return nullptr;
    // A match may begin at a byte that also ends pairs: only where the bytes before it leave a
    // boundary, at the searched text's start, after a byte that always ends a character, or after
    // whole pairs of lead-range bytes that follow one; where the pattern's first byte always begins
    // a character, also after a lead byte standing alone.
    std::string text = "(?:^|[\\x00-\\x80\\xFF])(?:[\\x81-\\xFE]{2})*?";
    if ((whole->first & pairlessBytes).none()) {
        text += "(" + whole->text + ")";
    } else {
        const std::optional<Narrowed> narrowed = pairlessStart(parsed.root);
        if (!narrowed || narrowed->none)
            return nullptr;
        text += "(?:(" + whole->text + ")|[\\x81-\\xFE](" + narrowed->text + "))";
    }
    // The bytes before the match may be any: they give no barrier.
    std::unique_ptr<ByteAutomaton> automaton =
        made(std::move(text), Start::afterPairs, longest, whole->first, Bytes().set(), false);
    // Our own automaton begins its matches at characters as it reads the bytes from the window's
    // start, and needs none of that.
    if (automaton)
        automaton->dfa_ = ByteDfa::forBytePattern(whole->text, ByteDfa::Begins::atCharacters);
    return automaton;
}

ByteAutomaton::ByteAutomaton(std::string bytePattern, Start start, std::size_t longestMatch)
    : bytePattern_(std::move(bytePattern)), start_(start), longestMatch_(longestMatch)
{
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    options.set_max_mem(automatonMemory);
    re2_ = std::make_unique<re2::RE2>(bytePattern_, options);
}

ByteAutomaton::~ByteAutomaton() = default;

bool ByteAutomaton::find(const unsigned char* text, std::size_t size, std::size_t start, std::size_t earliest,
                         std::size_t& begin, std::size_t& end, TimeBudget& budget) const
{
    std::size_t from = earliest;
    for (;;) {
        // Where a match's first byte always begins a character, a byte scan finds the next one
        // faster than RE2 reads.
        if (start_ == Start::anywhere) {
            const std::size_t limit = std::min(size, from + stretchBytes);
            while (from < limit && !firstBytes_[text[from]])
                ++from;
            if (from == size)
                return false;
            if (from == limit) {
                budget.poll(from);
                continue;
            }
        }
        // A match that begins before the stretch's end lies in the window: so do all attempts
        // before and at its start, and the search need not look further. Without a bound on a
        // match's length, the window ends at a byte that no match holds, which no attempt before
        // it can reach past either.
        const std::size_t stretchEnd = longestMatch_ ? std::min(size, from + stretchBytes) : size;
        const std::size_t windowEnd = longestMatch_ ? std::min(size, stretchEnd + longestMatch_)
                                                    : barrierAfterStretch(text, size, from);
        // RE2 reads the window with the whole text around it, as its assertions look past the
        // window; a search after pairs reads the window alone, whose start is its ^. A search from
        // after a CR begins at the CR, where a ^ holds.
        const std::size_t contextStart = start_ == Start::anywhere ? 0 : from;
        const std::size_t contextEnd = start_ == Start::anywhere ? size : windowEnd;
        const std::size_t windowStart = from - (crBeforeMatch_ && from > 0 && text[from - 1] == '\r');
        std::size_t found = 0;
        std::size_t matchEnd = 0;
        if (match(text, contextStart, contextEnd, windowStart, windowEnd, found, matchEnd, budget)) {
            if (crBeforeMatch_ && text[found] == '\r')
                ++found;
            if (crAfterMatch_ && text[matchEnd - 1] == '\r')
                --matchEnd;
            if (found < stretchEnd || windowEnd == size) {
                if (notAfterCr_ && found > start && text[found] == '\n' && text[found - 1] == '\r') {
                    from = found + 1;
                    continue;
                }
                begin = found;
                end = matchEnd;
                return true;
            }
        }
        if (windowEnd == size)
            return false;
        // After a barrier the next character begins at it or after it: no match holds the barrier.
        from = longestMatch_ ? boundaryBefore(text, from, stretchEnd) : boundaryBefore(text, from, windowEnd + 1);
        budget.poll(from);
    }
}

bool ByteAutomaton::match(const unsigned char* text, std::size_t contextStart, std::size_t contextEnd,
                          std::size_t windowStart, std::size_t windowEnd, std::size_t& found,
                          std::size_t& matchEnd, TimeBudget& budget) const
{
    if (dfa_) {
        const ByteDfa::Result result = dfa_->find(text, windowStart, windowEnd, found, matchEnd, budget);
        if (result != ByteDfa::Result::tooLarge)
            return result == ByteDfa::Result::found;
        dfa_.reset();
    }
    const re2::StringPiece context(reinterpret_cast<const char*>(text) + contextStart, contextEnd - contextStart);
    std::array<re2::StringPiece, 3> groups;
    if (!re2_->Match(context, windowStart - contextStart, windowEnd - contextStart, re2::RE2::UNANCHORED, groups.data(),
                     groups_))
        return false;
    // After the bytes before it, the match is the pattern's group, or the group of the pattern
    // that begins after a lone lead byte.
    const re2::StringPiece& match = groups_ == 1 ? groups[0] : groups[1].data() ? groups[1] : groups[2];
    found = contextStart + static_cast<std::size_t>(match.data() - context.data());
    matchEnd = found + match.size();
    return true;
}

std::size_t ByteAutomaton::barrierAfterStretch(const unsigned char* text, std::size_t size, std::size_t from) const
{
    if (!hasBarriers_ || size - from <= stretchBytes)
        return size;
    const bool sameText = text == barrierText_ && size == barrierTextSize_;
    // The last barrier found serves the searches that begin before it, while it is one.
    if (sameText && barrierAt_ > from && barrierAt_ < size && barriers_[text[barrierAt_]])
        return barrierAt_;
    // Where the last scan found none, none is looked for again before the scan's end.
    const std::size_t scanFrom = from + stretchBytes;
    const std::size_t scanTo = std::min(size, scanFrom + stretchBytes);
    if (sameText && scanTo <= noBarrierBefore_)
        return size;
    barrierText_ = text;
    barrierTextSize_ = size;
    for (std::size_t at = scanFrom; at < scanTo; ++at) {
        if (barriers_[text[at]]) {
            barrierAt_ = at;
            return at;
        }
    }
    noBarrierBefore_ = scanTo;
    return size;
}

}
