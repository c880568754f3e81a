// The C interface: checks the arguments, runs the one match iterator, and turns every failure into
// a false result with a reason, since nothing may be thrown across it.
#include "rgx.h"

#include "Engine.h"
#include "Matcher.h"
#include "Pattern.h"
#include "Replacement.h"
#include "rgx_find_all.h"

#include <algorithm>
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

rgx_bool replace(const char* text, std::int32_t size, rgx_sink* output, const char* pattern,
                 const char* replacement, std::int32_t flags, std::int32_t options, const SearchMode& mode) noexcept
{
    return guarded([&] {
        if (!acceptable(text, size, pattern, flags, options) || !output || !output->append || !replacement)
            return false;
        engine::CompiledPattern& compiled = engine::compiledPattern(pattern, flags);
        if (!compiled.code)
            return false;
        const Replacement parsed(replacement, compiled);
        TimeBudget budget(0);
        Matcher matcher(compiled, text, static_cast<std::size_t>(size), mode, budget);
        std::string buffer;
        std::size_t copied = 0;  // the text is in the output up to here
        // Copies the text up to end into the output; a long stretch goes to the sink straight from
        // the text, so that a replace with few matches copies the text once, not twice.
        const auto copyText = [&](std::size_t end) {
            if (end - copied < outputChunk) {
                buffer.append(text + copied, end - copied);
                return;
            }
            if (!buffer.empty())
                deliver(output, buffer.data(), buffer.size());
            buffer.clear();
            deliver(output, text + copied, end - copied);
        };
        forEachMatch(matcher, [&] {
            copyText(matcher.begin());
            parsed.expand(matcher, buffer);
            copied = matcher.end();
            if (buffer.size() >= outputChunk) {
                deliver(output, buffer.data(), buffer.size());
                buffer.clear();
            }
        });
        copyText(static_cast<std::size_t>(size));
        deliver(output, buffer.data(), buffer.size());
        return true;
    });
}

rgx_bool split(const char* text, std::int32_t size, rgx_sink* pieces, const char* pattern, std::int32_t flags,
               std::int32_t options, const SearchMode& mode) noexcept
{
    return guarded([&] {
        if (!acceptable(text, size, pattern, flags, options) || !pieces || !pieces->append)
            return false;
        engine::CompiledPattern& compiled = engine::compiledPattern(pattern, flags);
        if (!compiled.code)
            return false;
        TimeBudget budget(0);
        Matcher matcher(compiled, text, static_cast<std::size_t>(size), mode, budget);
        std::size_t pieceStart = 0;
        forEachMatch(matcher, [&] {
            deliver(pieces, text + pieceStart, matcher.begin() - pieceStart);
            pieceStart = matcher.end();
        });
        deliver(pieces, text + pieceStart, static_cast<std::size_t>(size) - pieceStart);
        return true;
    });
}

}

extern "C" {

rgx_bool rgx_search(const char* text, int32_t size, int32_t start, int32_t* position, int32_t* length,
                    const char* pattern, int32_t flags, int32_t options)
{
    return engine::search(text, size, start, position, length, pattern, flags, options, engine::SearchMode{});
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

const char* rgx_last_error(void) { return lastCallGaveUp ? lastError.c_str() : nullptr; }

}
