#pragma once
// What the window tests of the three run commands share: each command's tab, pattern box and run
// button, and the marks an independent find-all gives for a pattern.
#include "Main.h"

#include "regex/Regex.h"
#include "textpane/Marks.h"

#include <QToolButton>
#include <QWidget>

enum class Command { Search, Replace, Split };

inline const char* nameOf(Command command)
{
    switch (command) {
    case Command::Search: return "Search";
    case Command::Replace: return "Replace";
    case Command::Split: return "Split";
    }
    return "";
}

// A command's place in the window.
struct CommandTab {
    QWidget* tab;
    TComboBox* box;
    QToolButton* run;
};

inline CommandTab tabOf(const TForm_Main& form, Command command)
{
    switch (command) {
    case Command::Search: return {form.TabSheet_Select, form.ComboBox_CZBDS, form.SpeedButton_CZ};
    case Command::Replace: return {form.TabSheet_Replace, form.ComboBox_THBDS, form.SpeedButton_TH};
    case Command::Split: return {form.TabSheet_FG, form.ComboBox_FGBDS, form.SpeedButton_FG};
    }
    return {};
}

// The marks an independent find-all gives: the unit's collection of the same pattern.
inline textpane::Marks findAllMarks(const AnsiString& text, const AnsiString& pattern)
{
    const auto matches = RegexFindAll(text, pattern, 0);
    textpane::Marks marks;
    for (std::int32_t i = 0; i < matches->Count; ++i)
        marks.push_back({static_cast<std::uint32_t>(matches->Positions[static_cast<std::size_t>(i)] - 1),
                         static_cast<std::uint32_t>(matches->Lengths[static_cast<std::size_t>(i)])});
    return marks;
}
