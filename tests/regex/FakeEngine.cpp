#include "FakeEngine.h"

#include "rgx.h"

FakeEngine& fakeEngine()
{
    static FakeEngine engine;
    return engine;
}

namespace {

void record(const char* text, std::int32_t size, std::int32_t start, const char* pattern,
            const char* replacement, std::int32_t flags, std::int32_t options)
{
    fakeEngine().calls.push_back({text, size, start, pattern, replacement ? replacement : "", flags, options});
}

rgx_bool appendAll(rgx_sink* sink)
{
    for (const std::string& bytes : fakeEngine().written)
        if (!sink->append(sink->context, bytes.data(), static_cast<std::int32_t>(bytes.size())))
            return 0;
    return 1;
}

}

extern "C" {

rgx_bool rgx_search(const char* text, int32_t size, int32_t start, int32_t* position, int32_t* length,
                    const char* pattern, int32_t flags, int32_t options)
{
    record(text, size, start, pattern, nullptr, flags, options);
    const auto reply = fakeEngine().searchReplies.find(start);
    if (reply == fakeEngine().searchReplies.end())
        return 0;
    *position = reply->second.position;
    *length = reply->second.length;
    return 1;
}

rgx_bool rgx_replace(const char* text, int32_t size, rgx_sink* output, const char* pattern,
                     const char* replacement, int32_t flags, int32_t options)
{
    record(text, size, 0, pattern, replacement, flags, options);
    return appendAll(output) && fakeEngine().replaceResult;
}

rgx_bool rgx_split(const char* text, int32_t size, rgx_sink* pieces, const char* pattern, int32_t flags,
                   int32_t options)
{
    record(text, size, 0, pattern, nullptr, flags, options);
    return appendAll(pieces);
}

const char* rgx_last_error(void) { return fakeEngine().lastError; }

}
