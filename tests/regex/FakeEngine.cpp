/*
 * Answers the rgx_ functions from one shared script that the running test fills in. The commands
 * record their arguments first and then hand the scripted matches and bytes to the caller's sink.
 * Looking up a group name or the last error leaves no record, so the list of calls counts commands
 * only.
 */
#include "FakeEngine.h"

#include "rgx.h"

#include <algorithm>
#include <cstdio>

FakeEngine& fakeEngine()
{
    static FakeEngine engine;
    return engine;
}

namespace {

// Keeps the text as the bare pointer, so a test can compare addresses but may read it only while
// the caller's text lives. Pattern and replacement are copied up to their first zero byte.
void record(const char* text, std::int32_t size, std::int32_t start, const char* pattern,
            const char* replacement, std::int32_t flags, std::int32_t options)
{
    fakeEngine().calls.push_back({text, size, start, pattern, replacement ? replacement : "", flags, options});
}

// Tells all matches before it appends any bytes, and stops with 0 at the first callback that
// refuses. A sink without a matched callback gets the bytes alone.
rgx_bool appendAll(rgx_sink* sink)
{
    for (const FakeTold& told : fakeEngine().told)
        if (sink->matched && !sink->matched(sink->context, told.offset, told.length, told.output))
            return 0;
    for (const std::string& bytes : fakeEngine().written)
        if (!sink->append(sink->context, bytes.data(), static_cast<std::int32_t>(bytes.size())))
            return 0;
    return 1;
}

}

extern "C" {

rgx_bool rgx_find_all(const char* text, int32_t size, rgx_sink* matches, const char* pattern, int32_t flags,
                      int32_t options)
{
    record(text, size, 0, pattern, nullptr, flags, options);
    return appendAll(matches);
}

rgx_bool rgx_replace(const char* text, int32_t size, rgx_sink* output, const char* pattern,
                     const char* replacement, int32_t flags, int32_t options)
{
    record(text, size, 0, pattern, replacement, flags, options);
    // The scripted result counts only after the sink took everything, so a scripted failure still
    // delivers its output first.
    return appendAll(output) && fakeEngine().replaceResult;
}

rgx_bool rgx_split(const char* text, int32_t size, rgx_sink* pieces, const char* pattern, int32_t flags,
                   int32_t options)
{
    record(text, size, 0, pattern, nullptr, flags, options);
    return appendAll(pieces);
}

rgx_bool rgx_pattern_error(const char* pattern, int32_t flags, int32_t options, rgx_error* error)
{
    record("", 0, 0, pattern, nullptr, flags, options);
    const FakeEngine& engine = fakeEngine();
    if (!engine.patternFails)
        return 0;
    error->reason = engine.patternReason;
    error->offset = engine.patternOffset;
    snprintf(error->message, sizeof error->message, "%s", engine.patternMessage.c_str());
    return 1;
}

// Fills no more than count groups but returns how many the script holds: with 20 scripted groups
// and count 8 it writes 16 slots and returns 20.
int32_t rgx_search_groups(const char* text, int32_t size, int32_t start, int32_t* groups, int32_t count,
                          const char* pattern, int32_t flags, int32_t options)
{
    record(text, size, start, pattern, nullptr, flags, options);
    const std::vector<std::int32_t>& slots = fakeEngine().groupSlots;
    const auto total = static_cast<std::int32_t>(slots.size() / 2);
    for (std::int32_t i = 0; i < 2 * std::min(count, total); ++i)
        groups[i] = slots[static_cast<std::size_t>(i)];
    return total;
}

const char* rgx_group_name(const char*, int32_t, int32_t, int32_t group)
{
    const auto name = fakeEngine().groupNames.find(group);
    return name == fakeEngine().groupNames.end() ? nullptr : name->second.c_str();
}

const char* rgx_last_error(void) { return fakeEngine().lastError; }

}
