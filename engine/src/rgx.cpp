// The C interface: checks the arguments, runs the one match iterator, and turns every failure into
// a false result with a reason, since nothing may be thrown across it.
#include "rgx.h"

#include "Control.h"
#include "Engine.h"
#include "Matcher.h"
#include "Pattern.h"
#include "Replacement.h"
#include "rgx_find_all.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <string>

namespace {

constexpr std::int32_t knownFlags = RGX_IGNORECASE | RGX_DOTALL | RGX_EXTENDED;
constexpr std::size_t outputChunk = 64 * 1024;

thread_local std::string lastError;
thread_local bool lastCallGaveUp = false;

bool acceptable(const char* text, std::int32_t size, const char* pattern, std::int32_t flags, std::int32_t options)
{
    return text && pattern && size >= 0 && (flags & ~knownFlags) == 0 && options == RGX_DIALECT;
}

// Runs body, turning what it throws into false with the reason kept for rgx_last_error.
template <typename Body>
rgx_bool guarded(Body body) noexcept
{
    lastCallGaveUp = false;
    try {
        return body() ? 1 : 0;
    } catch (const engine::GaveUp& reason) {
        lastError = reason.what();
    } catch (const std::bad_alloc&) {
        lastError = "Out of memory";
    } catch (...) {
        lastError = "Pattern engine failure";
    }
    lastCallGaveUp = true;
    return 0;
}

// Thrown when the caller's sink refuses output.
struct SinkRefused {};

// Tells the sink of a match, when it asks to be told.
void tellMatch(rgx_sink* sink, std::size_t begin, std::size_t end, std::int64_t output)
{
    if (sink->matched && !sink->matched(sink->context, static_cast<std::int32_t>(begin),
                                        static_cast<std::int32_t>(end - begin), output))
        throw engine::GaveUp("Output refused by the receiver");
}

// Returns the reason a caller may word itself for PCRE2's compile error.
std::int32_t reasonOf(int error)
{
    switch (error) {
    case PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS: return RGX_REASON_MISSING_PARENTHESIS;
    case PCRE2_ERROR_MISSING_SQUARE_BRACKET: return RGX_REASON_MISSING_BRACKET;
    case PCRE2_ERROR_QUANTIFIER_INVALID: return RGX_REASON_NOTHING_TO_REPEAT;
    case PCRE2_ERROR_CLASS_RANGE_ORDER: return RGX_REASON_RANGE_OUT_OF_ORDER;
    case PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER: return RGX_REASON_QUANTIFIER_OUT_OF_ORDER;
    case PCRE2_ERROR_UNKNOWN_ESCAPE: return RGX_REASON_UNKNOWN_ESCAPE;
    case PCRE2_ERROR_LOOKBEHIND_NOT_FIXED_LENGTH: return RGX_REASON_LOOKBEHIND_NOT_FIXED;
    case PCRE2_ERROR_DUPLICATE_SUBPATTERN_NAME: return RGX_REASON_DUPLICATE_NAME;
    case PCRE2_ERROR_BAD_SUBPATTERN_REFERENCE: return RGX_REASON_UNKNOWN_GROUP;
    default: return RGX_REASON_OTHER;
    }
}

thread_local std::string groupName;

void deliver(rgx_sink* sink, const char* data, std::size_t size)
{
    do {
        const std::size_t part = std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max());
        if (!sink->append(sink->context, data, static_cast<std::int32_t>(part)))
            throw engine::GaveUp("Output refused by the receiver");
        data += part;
        size -= part;
    } while (size > 0);
}

// Calls onMatch for every match in text order, stepping on as the unit's find-all does.
template <typename OnMatch>
void forEachMatch(engine::Matcher& matcher, OnMatch onMatch)
{
    rgx::forEachMatch(
        std::string_view(matcher.text(), matcher.size()),
        [&matcher](std::int32_t start, std::int32_t& position, std::int32_t& length) {
            if (!matcher.find(static_cast<std::size_t>(start)))
                return false;
            position = static_cast<std::int32_t>(matcher.begin()) - start;
            length = static_cast<std::int32_t>(matcher.end() - matcher.begin());
            return true;
        },
        [&onMatch](std::int32_t, std::int32_t) { onMatch(); });
}

// The find-all that this thread's searches belong to. A search goes on with the last one's command,
// and its time budget, when it searches the same text for the same pattern from further on than
// the last search and at or after the end of the match that it found, as the searches of a
// find-all do; any other search, and any after a search that found nothing, starts a new command.
struct SearchCommand {
    const char* text = nullptr;
    std::int32_t size = 0;
    const engine::CompiledPattern* pattern = nullptr;
    std::size_t lastStart = 0;
    std::size_t nextStart = 0;  // the end of the last search's match
    bool open = false;          // the last search found a match
    engine::TimeBudget budget{0};

    // Returns the budget for a search of text from start with pattern, continuing this command or
    // starting a new one.
    engine::TimeBudget& budgetFor(const char* searched, std::int32_t searchedSize, std::size_t start,
                                  const engine::CompiledPattern& searchedPattern)
    {
        if (!open || searched != text || searchedSize != size || &searchedPattern != pattern || start <= lastStart ||
            start < nextStart) {
            text = searched;
            size = searchedSize;
            pattern = &searchedPattern;
            budget = engine::TimeBudget(start);
        }
        open = false;
        lastStart = start;
        return budget;
    }
};

thread_local SearchCommand searchCommand;

}

namespace engine {

rgx_bool search(const char* text, std::int32_t size, std::int32_t start, std::int32_t* position,
                std::int32_t* length, const char* pattern, std::int32_t flags, std::int32_t options,
                const SearchMode& mode) noexcept
{
    return guarded([&] {
        if (!acceptable(text, size, pattern, flags, options) || !position || !length || start < 0 || start > size)
            return false;
        CompiledPattern& compiled = compiledPattern(pattern, flags);
        if (!compiled.code)
            return false;
        TimeBudget& budget = searchCommand.budgetFor(text, size, static_cast<std::size_t>(start), compiled);
        Matcher matcher(compiled, text, static_cast<std::size_t>(size), mode, budget);
        if (!matcher.find(static_cast<std::size_t>(start)))
            return false;
        *position = static_cast<int32_t>(matcher.begin()) - start;
        *length = static_cast<int32_t>(matcher.end() - matcher.begin());
        searchCommand.open = true;
        searchCommand.nextStart = matcher.end();
        return true;
    });
}

namespace {

// Runs a command over the whole text: body(compiled, matcher) with one matcher for all its
// matches, within one time budget. Returns false where the pattern does not compile.
template <typename Body>
bool overWholeText(const char* text, std::int32_t size, const char* pattern, std::int32_t flags,
                   const SearchMode& mode, Body body)
{
    engine::CompiledPattern& compiled = engine::compiledPattern(pattern, flags);
    if (!compiled.code)
        return false;
    TimeBudget budget(0);
    Matcher matcher(compiled, text, static_cast<std::size_t>(size), mode, budget);
    body(compiled, matcher);
    return true;
}

}

rgx_bool findAll(const char* text, std::int32_t size, rgx_sink* matches, const char* pattern, std::int32_t flags,
                 std::int32_t options, const SearchMode& mode) noexcept
{
    return guarded([&] {
        if (!acceptable(text, size, pattern, flags, options) || !matches || !matches->matched)
            return false;
        // One matcher for the whole command, as Replace and Split have: a search of its own for
        // each match would cost a dense find-all a third of its time.
        return overWholeText(text, size, pattern, flags, mode, [&](CompiledPattern&, Matcher& matcher) {
            forEachMatch(matcher, [&] { tellMatch(matches, matcher.begin(), matcher.end(), 0); });
        });
    });
}

rgx_bool replace(const char* text, std::int32_t size, rgx_sink* output, const char* pattern,
                 const char* replacement, std::int32_t flags, std::int32_t options, const SearchMode& mode) noexcept
{
    return guarded([&] {
        if (!acceptable(text, size, pattern, flags, options) || !output || !output->append || !replacement)
            return false;
        return overWholeText(text, size, pattern, flags, mode, [&](CompiledPattern& compiled, Matcher& matcher) {
            const Replacement parsed(replacement, compiled);
            std::string buffer;
            std::size_t copied = 0;      // the text is in the output up to here
            std::int64_t delivered = 0;  // output bytes before the buffer's
            const auto send = [&](const char* data, std::size_t bytes) {
                deliver(output, data, bytes);
                delivered += static_cast<std::int64_t>(bytes);
            };
            // Copies the text up to end into the output; a long stretch goes to the sink straight
            // from the text, so that a replace with few matches copies the text once, not twice.
            const auto copyText = [&](std::size_t end) {
                if (end - copied < outputChunk) {
                    buffer.append(text + copied, end - copied);
                    return;
                }
                if (!buffer.empty())
                    send(buffer.data(), buffer.size());
                buffer.clear();
                send(text + copied, end - copied);
            };
            forEachMatch(matcher, [&] {
                copyText(matcher.begin());
                const std::int64_t before = delivered + static_cast<std::int64_t>(buffer.size());
                tellMatch(output, matcher.begin(), matcher.end(), before);
                parsed.expand(matcher, buffer);
                copied = matcher.end();
                if (buffer.size() >= outputChunk) {
                    send(buffer.data(), buffer.size());
                    buffer.clear();
                }
            });
            copyText(static_cast<std::size_t>(size));
            deliver(output, buffer.data(), buffer.size());
        });
    });
}

rgx_bool split(const char* text, std::int32_t size, rgx_sink* pieces, const char* pattern, std::int32_t flags,
               std::int32_t options, const SearchMode& mode) noexcept
{
    return guarded([&] {
        if (!acceptable(text, size, pattern, flags, options) || !pieces || !pieces->append)
            return false;
        return overWholeText(text, size, pattern, flags, mode, [&](CompiledPattern&, Matcher& matcher) {
            std::size_t pieceStart = 0;
            std::int64_t delivered = 0;  // bytes of the pieces so far, end to end
            forEachMatch(matcher, [&] {
                deliver(pieces, text + pieceStart, matcher.begin() - pieceStart);
                delivered += static_cast<std::int64_t>(matcher.begin() - pieceStart);
                tellMatch(pieces, matcher.begin(), matcher.end(), delivered);
                pieceStart = matcher.end();
            });
            deliver(pieces, text + pieceStart, static_cast<std::size_t>(size) - pieceStart);
        });
    });
}

namespace {

rgx_bool patternError(const char* pattern, std::int32_t flags, std::int32_t options, rgx_error* error) noexcept
{
    return guarded([&] {
        if (!pattern || !error || (flags & ~knownFlags) != 0 || options != RGX_DIALECT)
            return false;
        const CompiledPattern& compiled = compiledPattern(pattern, flags);
        if (compiled.code)
            return false;
        error->reason = reasonOf(compiled.error);
        error->offset = static_cast<std::int32_t>(compiled.errorOffset);
        std::array<PCRE2_UCHAR, sizeof error->message> message{};
        const int length = pcre2_get_error_message(compiled.error, message.data(), message.size());
        std::size_t i = 0;
        // PCRE2's messages are ASCII.
        for (; length > 0 && i < static_cast<std::size_t>(length) && i + 1 < sizeof error->message; ++i)
            error->message[i] = static_cast<char>(message[i] < 0x80 ? message[i] : '?');
        error->message[i] = '\0';
        return true;
    });
}

std::int32_t searchGroups(const char* text, std::int32_t size, std::int32_t start, std::int32_t* groups,
                          std::int32_t count, const char* pattern, std::int32_t flags, std::int32_t options) noexcept
{
    std::int32_t found = 0;
    guarded([&] {
        if (!acceptable(text, size, pattern, flags, options) || (count > 0 && !groups) || start < 0 || start > size)
            return false;
        CompiledPattern& compiled = compiledPattern(pattern, flags);
        if (!compiled.code)
            return false;
        TimeBudget budget(static_cast<std::size_t>(start));
        const SearchMode mode;  // the matcher keeps it by reference
        Matcher matcher(compiled, text, static_cast<std::size_t>(size), mode, budget);
        if (!matcher.find(static_cast<std::size_t>(start)))
            return false;
        const std::uint32_t total = matcher.groupCount() + 1;
        for (std::uint32_t g = 0; g < total && g < static_cast<std::uint32_t>(std::max(count, 0)); ++g) {
            std::size_t begin = 0;
            std::size_t end = 0;
            const bool set = matcher.group(g, begin, end);
            groups[2 * g] = set ? static_cast<std::int32_t>(begin) : -1;
            groups[2 * g + 1] = set ? static_cast<std::int32_t>(end - begin) : 0;
        }
        found = static_cast<std::int32_t>(total);
        return true;
    });
    return found;
}

const char* namedGroup(const char* pattern, std::int32_t flags, std::int32_t options, std::int32_t group) noexcept
{
    const bool named = guarded([&] {
        if (!pattern || (flags & ~knownFlags) != 0 || options != RGX_DIALECT || group <= 0)
            return false;
        const CompiledPattern& compiled = compiledPattern(pattern, flags);
        if (!compiled.code)
            return false;
        std::uint32_t names = 0;
        std::uint32_t entrySize = 0;
        PCRE2_SPTR table = nullptr;
        pcre2_pattern_info(compiled.code, PCRE2_INFO_NAMECOUNT, &names);
        pcre2_pattern_info(compiled.code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
        pcre2_pattern_info(compiled.code, PCRE2_INFO_NAMETABLE, &table);
        // Each entry: the group's number in its first unit, then its name, zero-terminated.
        for (std::uint32_t i = 0; i < names; ++i) {
            const PCRE2_SPTR entry = table + i * entrySize;
            if (entry[0] != static_cast<PCRE2_UCHAR>(group))
                continue;
            groupName.clear();
            for (PCRE2_SPTR unit = entry + 1; *unit; ++unit)
                groupName += static_cast<char>(*unit < 0x80 ? *unit : '?');
            return true;
        }
        return false;
    });
    return named ? groupName.c_str() : nullptr;
}

}

}

extern "C" {

rgx_bool rgx_search(const char* text, int32_t size, int32_t start, int32_t* position, int32_t* length,
                    const char* pattern, int32_t flags, int32_t options)
{
    return engine::search(text, size, start, position, length, pattern, flags, options, engine::SearchMode{});
}

rgx_bool rgx_find_all(const char* text, int32_t size, rgx_sink* matches, const char* pattern, int32_t flags,
                      int32_t options)
{
    return engine::findAll(text, size, matches, pattern, flags, options, engine::SearchMode{});
}

rgx_bool rgx_replace(const char* text, int32_t size, rgx_sink* output, const char* pattern,
                     const char* replacement, int32_t flags, int32_t options)
{
    return engine::replace(text, size, output, pattern, replacement, flags, options, engine::SearchMode{});
}

rgx_bool rgx_split(const char* text, int32_t size, rgx_sink* pieces, const char* pattern, int32_t flags,
                   int32_t options)
{
    return engine::split(text, size, pieces, pattern, flags, options, engine::SearchMode{});
}

rgx_bool rgx_pattern_error(const char* pattern, int32_t flags, int32_t options, rgx_error* error)
{
    return engine::patternError(pattern, flags, options, error);
}

int32_t rgx_search_groups(const char* text, int32_t size, int32_t start, int32_t* groups, int32_t count,
                          const char* pattern, int32_t flags, int32_t options)
{
    return engine::searchGroups(text, size, start, groups, count, pattern, flags, options);
}

const char* rgx_group_name(const char* pattern, int32_t flags, int32_t options, int32_t group)
{
    return engine::namedGroup(pattern, flags, options, group);
}

const char* rgx_last_error(void) { return lastCallGaveUp ? lastError.c_str() : nullptr; }

rgx_control* rgx_control_new(void) { return new (std::nothrow) rgx_control; }

void rgx_control_free(rgx_control* control) { delete control; }

void rgx_watch(rgx_control* control) { engine::watchBy(control); }

void rgx_cancel(rgx_control* control) { control->cancelled.store(true, std::memory_order_relaxed); }

int64_t rgx_progress(const rgx_control* control) { return control->progress.load(std::memory_order_relaxed); }

}
