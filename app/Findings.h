#pragma once
// What a run of a pattern found, as the window shows it: the input pane's marks, and the status
// line's words in the window's Chinese (code-page bytes). The run commands and the live preview
// both say it so.
#include "regex/Regex.h"
#include "rtl/AnsiString.h"
#include "textpane/Marks.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Returns the window's own words in code page 936, as every text it shows.
AnsiString said(std::u16string_view words);

// Returns n with its thousands set apart by commas: 1,234,567.
AnsiString grouped(std::size_t n);

// Returns the marks of a find-all: its 1-based positions made offsets.
textpane::Marks marksOf(const TMatchCollection& matches);

// Returns a receiver that appends each match a replace or a split acts on to marks.
TMatchReceiver markInto(textpane::Marks& marks);

// The status line after a run, and where the pattern's fault lies when it does not compile.
struct MatchReport {
    AnsiString line;
    std::optional<std::int32_t> faultAt; // characters of the pattern before the fault
};

// Returns the report of a run of pattern that found `matches` in `took` (before, count, after: the
// run's words for what it found); without a match, why the pattern does not compile, or that
// nothing matched.
MatchReport matchReport(const AnsiString& pattern, std::size_t matches, std::u16string_view before, std::size_t count,
                        std::u16string_view after, std::chrono::milliseconds took);
