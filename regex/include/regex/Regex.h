#pragma once
// The unit Regex: find all matches, replace and split over whole code-page-936 texts. It is the
// only code that calls the pattern engine. A pattern the engine cannot use gives an empty result
// (or, for a replace, false); an engine that gives up midway raises Exception with its reason.
#include "regex/WatchArrays.h"
#include "rtl/AnsiString.h"
#include "rtl/TStringList.h"

#include <cstdint>
#include <memory>

// Every match of one find-all: element i of the arrays describes the i-th match in text order.
class TMatchCollection {
public:
    std::int32_t Count = 0;
    TWatchStrArray Matches;   // the matched bytes
    TWatchIntArray Positions; // 1-based byte position of each match
    TWatchIntArray Lengths;   // byte length of each match
};

// The fixed option word of every engine call: the dialect the window offers.
constexpr std::int32_t EngineOptions = 0x4107;

// Returns every match of Pattern in Text; after an empty match the search goes on one character
// later, so Search, Replace and Split see the same matches.
std::unique_ptr<TMatchCollection> RegexFindAll(const AnsiString& Text, const AnsiString& Pattern,
                                               std::int32_t Flags);

// Returns true and sets Output to Text with every match replaced, when the engine succeeds;
// leaves Output as it was otherwise.
bool RegexReplace(const AnsiString& Text, const AnsiString& Pattern, AnsiString& Output,
                  const AnsiString& Replacement, std::int32_t Flags);

// Returns the pieces of Text between the matches of Pattern, in text order.
std::unique_ptr<TStringList> RegexSplit(const AnsiString& Text, const AnsiString& Pattern,
                                        std::int32_t Flags);
