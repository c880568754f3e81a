#pragma once
// Every match of a pattern as PCRE2's interpreter finds it, called directly on the whole decoded
// text with its start-of-match optimisations and auto-possessification off (PCRE2 10.42's makes
// a*(?:b)?+a find nothing in "a"): the dialect without the engine's windows, its
// choice of the JIT, its start skipping or its byte offsets, to compare the engine with. The find-all
// steps as the unit Regex does: from the end of each match, one character on after an empty one
// (CR LF is one). CR LF is one line break: every `^`, `$` and `\Z` of the pattern is followed by a
// callout that fails between its CR and its LF, which PCRE2 itself would take as a line start or end.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "codepage/cp936.h"
#include "rgx.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// Fails a callout that stands between the CR and the LF of a CR LF.
inline int insideCrLf(pcre2_callout_block* block, void*)
{
    const std::size_t at = block->current_position;
    return at > 0 && at < block->subject_length && block->subject[at - 1] == u'\r' && block->subject[at] == u'\n';
}

// Returns true where a backtracking verb with a name, (*MARK:NAME) or (*:NAME) and the like,
// begins at `at`: its name is any text up to the next ")". Not a (*name: ...) assertion or group.
inline bool verbWithName(const std::u16string& pattern, std::size_t at)
{
    if (pattern.compare(at, 2, u"(*") != 0)
        return false;
    const std::size_t colon = pattern.find(u':', at + 2);
    if (colon == std::u16string::npos)
        return false;
    const std::u16string_view verb = std::u16string_view(pattern).substr(at + 2, colon - at - 2);
    for (const std::u16string_view named : {u"", u"MARK", u"PRUNE", u"SKIP", u"THEN", u"COMMIT", u"ACCEPT", u"FAIL", u"F"})
        if (verb == named)
            return true;
    return false;
}

// Returns the pattern with a callout after every ^, $ and \Z outside classes, escapes, comments
// and verbs' names, or nothing where extended mode, \Q or a quantified anchor leave it unclear.
inline std::optional<std::u16string> withCrLfWhole(const std::u16string& pattern, std::int32_t flags)
{
    const bool extended = (flags & RGX_EXTENDED) || pattern.find(u"(?") != std::u16string::npos;
    if (pattern.find(u"\\Q") != std::u16string::npos || (extended && pattern.find(u'#') != std::u16string::npos))
        return std::nullopt;
    std::u16string marked;
    const auto anchor = [&](std::size_t next) {
        if (next < pattern.size() && std::u16string_view(u"*+?{").find(pattern[next]) != std::u16string_view::npos)
            return false;
        marked += u"(?C)";
        return true;
    };
    for (std::size_t at = 0; at < pattern.size();) {
        const char16_t unit = pattern[at];
        if (unit == u'\\' && at + 1 < pattern.size()) {
            const std::size_t length = pattern[at + 1] == u'c' && at + 2 < pattern.size() ? 3 : 2;
            marked.append(pattern, at, length);
            at += length;
            if (pattern[at - 1] == u'Z' && length == 2 && !anchor(at))
                return std::nullopt;
        } else if (unit == u'[') {
            // A class: ] first stands for itself, [:name:] names a class, escapes hide what follows.
            std::size_t end = at + 1;
            if (end < pattern.size() && pattern[end] == u'^')
                ++end;
            if (end < pattern.size() && pattern[end] == u']')
                ++end;
            while (end < pattern.size() && pattern[end] != u']') {
                if (pattern[end] == u'\\')
                    ++end;
                else if (pattern[end] == u'[' && end + 1 < pattern.size() && pattern[end + 1] == u':') {
                    const std::size_t close = pattern.find(u":]", end + 2);
                    if (close != std::u16string::npos)
                        end = close + 1;
                }
                ++end;
            }
            end = std::min(end + 1, pattern.size());
            marked.append(pattern, at, end - at);
            at = end;
        } else if (pattern.compare(at, 3, u"(?#") == 0 || verbWithName(pattern, at)) {
            // A comment, or a verb's name: text up to the next ")", where a callout would end it.
            const std::size_t end = std::min(pattern.find(u')', at), pattern.size() - 1) + 1;
            marked.append(pattern, at, end - at);
            at = end;
        } else {
            marked += unit;
            ++at;
            if ((unit == u'^' || unit == u'$') && !anchor(at))
                return std::nullopt;
        }
    }
    return marked;
}

using Code = std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>;

// Returns the pattern's units compiled for the interpreter in the dialect under flags, without the
// start-of-match optimisations and auto-possessification; null when PCRE2 refuses it.
inline Code compiled(const std::u16string& units, std::int32_t flags)
{
    std::uint32_t options =
        PCRE2_ALT_BSUX | PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX | PCRE2_NO_START_OPTIMIZE | PCRE2_NO_AUTO_POSSESS;
    for (const auto& [flag, option] : {std::pair{RGX_IGNORECASE, PCRE2_CASELESS}, std::pair{RGX_DOTALL, PCRE2_DOTALL},
                                       std::pair{RGX_EXTENDED, PCRE2_EXTENDED}}) {
        if ((flags & flag) != 0)
            options |= option;
    }
    const std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> compileContext(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    return Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(units.data()), units.size(), options, &error, &errorOffset,
                              compileContext.get()),
                &pcre2_code_free);
}

// Returns the byte offset and length of every match, as Match{offset, length}, or nothing when the
// pattern does not compile under flags or the interpreter stops at a limit (matchLimit steps at one
// start) or an error. When groups is given, it receives for each match its capturing groups from 1
// on, Match{-1, 0} for one unset.
template <typename Match>
std::optional<std::vector<Match>> interpreterFindAll(const std::string& text, const std::string& pattern,
                                                     std::int32_t flags,
                                                     std::vector<std::vector<Match>>* groups = nullptr,
                                                     std::uint32_t matchLimit = 5'000'000)
{
    // One unit per character; offsets[i] is the byte where unit i begins.
    std::u16string subject;
    std::vector<std::int32_t> offsets;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        char16_t unit = 0;
        offsets.push_back(static_cast<std::int32_t>(at));
        at += codepage::decodeCharacter(bytes + at, text.size() - at, unit);
        subject.push_back(unit);
    }
    offsets.push_back(static_cast<std::int32_t>(text.size()));

    const std::u16string written = codepage::decode(pattern.c_str());
    std::optional<std::u16string> units = withCrLfWhole(written, flags);
    if (!units) {
        if (subject.find(u"\r\n") != std::u16string::npos)
            return std::nullopt;
        units = written;
    }
    const Code code = compiled(*units, flags);
    if (!code)
        return std::nullopt;
    const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> matchData(
        pcre2_match_data_create_from_pattern(code.get(), nullptr), &pcre2_match_data_free);
    const std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> matchContext(
        pcre2_match_context_create(nullptr), &pcre2_match_context_free);
    pcre2_set_match_limit(matchContext.get(), matchLimit);
    pcre2_set_heap_limit(matchContext.get(), 64 * 1024);
    pcre2_set_callout(matchContext.get(), &insideCrLf, nullptr);

    std::vector<Match> matches;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData.get());
    const auto data = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::size_t start = 0;
    while (start <= subject.size()) {
        const int result = pcre2_match(code.get(), data, subject.size(), start, PCRE2_NO_JIT, matchData.get(),
                                       matchContext.get());
        if (result == PCRE2_ERROR_NOMATCH)
            break;
        if (result < 0 || ovector[1] < ovector[0])
            return std::nullopt;
        matches.push_back(Match{offsets[ovector[0]], offsets[ovector[1]] - offsets[ovector[0]]});
        if (groups) {
            std::vector<Match>& taken = groups->emplace_back();
            for (int g = 1; g < result; ++g) {
                const PCRE2_SIZE begin = ovector[2 * g];
                if (begin == PCRE2_UNSET)
                    taken.push_back(Match{-1, 0});
                else
                    taken.push_back(Match{offsets[begin], offsets[ovector[2 * g + 1]] - offsets[begin]});
            }
            const std::uint32_t count = pcre2_get_ovector_count(matchData.get());
            while (taken.size() + 1 < count)
                taken.push_back(Match{-1, 0});
        }
        if (ovector[1] > ovector[0])
            start = ovector[1];
        else if (ovector[0] < subject.size())
            start = ovector[0] + (subject[ovector[0]] == u'\r' && ovector[0] + 1 < subject.size() &&
                                          subject[ovector[0] + 1] == u'\n'
                                      ? 2
                                      : 1);
        else
            break;
    }
    return matches;
}

}
