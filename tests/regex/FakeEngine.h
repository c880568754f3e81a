#pragma once
// A scripted stand-in for the pattern engine, linked in place of libregex.so, so that tests of the
// unit Regex can fix the engine's answers and see exactly what the unit handed over.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct EngineCall {
    const char* text;
    std::int32_t size;
    std::int32_t start;
    std::string pattern;
    std::string replacement;
    std::int32_t flags;
    std::int32_t options;
};

struct FakeTold {
    std::int32_t offset;
    std::int32_t length;
    std::int64_t output;
};

struct FakeEngine {
    std::vector<std::string> written;                // what rgx_replace or rgx_split appends, in order
    std::vector<FakeTold> told;                      // what rgx_find_all, rgx_replace or rgx_split tells of matches first
    bool replaceResult = true;
    bool patternFails = false;                       // rgx_pattern_error's answer, with these:
    std::int32_t patternReason = 0;
    std::int32_t patternOffset = 0;
    std::string patternMessage;
    std::vector<std::int32_t> groupSlots;            // rgx_search_groups' groups, two slots a group
    std::map<std::int32_t, std::string> groupNames;  // rgx_group_name's names by group
    const char* lastError = nullptr;
    std::vector<EngineCall> calls;
};

// The script and the record of the running test; each test starts from a fresh one.
FakeEngine& fakeEngine();
