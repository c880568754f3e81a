#pragma once
// TStringList: the platform's unsorted string list; strings stay in the order they were added,
// duplicates and empty strings included.
#include "rtl/AnsiString.h"

#include <vector>

class TStringList {
public:
    // Appends a string as the new last entry.
    void Add(AnsiString text) { strings_.push_back(std::move(text)); }
    // Removes every entry.
    void Clear() noexcept { strings_.clear(); }
    // Returns the number of entries.
    int Count() const noexcept { return static_cast<int>(strings_.size()); }
    // Returns the entry at the 0-based index (index < Count()).
    const AnsiString& operator[](int index) const { return strings_[static_cast<std::size_t>(index)]; }

private:
    std::vector<AnsiString> strings_;
};
