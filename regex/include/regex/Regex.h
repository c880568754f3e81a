#pragma once
// The unit Regex: find all matches, replace and split over whole code-page-936 texts. It is the
// only code that calls the pattern engine. A pattern the engine cannot use gives an empty result
// (or, for a replace, false); an engine that gives up midway raises Exception with its reason.
#include "regex/WatchArrays.h"
#include "rtl/AnsiString.h"
#include "rtl/TStringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

// Told of each match a replace or a split acts on, in text order: its 0-based byte offset and
// length in Text, and how many bytes of the output come before what it gives (its replacement, or
// the piece after it, the pieces counted end to end).
using TMatchReceiver = std::function<void(std::int32_t Offset, std::int32_t Length, std::int64_t OutputBefore)>;

// Returns true and sets Output to Text with every match replaced, when the engine succeeds;
// leaves Output as it was otherwise.
bool RegexReplace(const AnsiString& Text, const AnsiString& Pattern, AnsiString& Output,
                  const AnsiString& Replacement, std::int32_t Flags);
// The same, telling OnMatch of every match replaced.
bool RegexReplace(const AnsiString& Text, const AnsiString& Pattern, AnsiString& Output,
                  const AnsiString& Replacement, std::int32_t Flags, const TMatchReceiver& OnMatch);

// Returns the pieces of Text between the matches of Pattern, in text order.
std::unique_ptr<TStringList> RegexSplit(const AnsiString& Text, const AnsiString& Pattern,
                                        std::int32_t Flags);
// The same, telling OnMatch of every match cut at.
std::unique_ptr<TStringList> RegexSplit(const AnsiString& Text, const AnsiString& Pattern,
                                        std::int32_t Flags, const TMatchReceiver& OnMatch);

// Why a pattern does not compile: the faults users meet most, and Other for the rest.
enum class TPatternFault {
    Other,
    MissingParenthesis,
    MissingBracket,
    NothingToRepeat,
    RangeOutOfOrder,
    QuantifierOutOfOrder,
    UnknownEscape,
    LookbehindNotFixed,
    DuplicateName,
    UnknownGroup,
};

struct TPatternError {
    TPatternFault Fault = TPatternFault::Other;
    std::int32_t Offset = 0; // characters of the pattern before the fault
    AnsiString Message;      // the engine's own words for it, in English
};

// Returns true and describes in Error why Pattern does not compile under Flags; false when it
// compiles.
bool RegexPatternError(const AnsiString& Pattern, std::int32_t Flags, TPatternError& Error);

// One group of a match: the bytes it took, or none when it took no part.
struct TMatchGroup {
    bool Set = false;
    std::int32_t Offset = 0; // 0-based byte offset in the text
    std::int32_t Length = 0;
    AnsiString Name;         // empty for a group without a name
};

// Returns the groups of the first match of Pattern in Text that begins at or after byte Offset,
// the whole match first; empty when there is none.
std::vector<TMatchGroup> RegexMatchGroups(const AnsiString& Text, const AnsiString& Pattern, std::int32_t Flags,
                                          std::int32_t Offset);
