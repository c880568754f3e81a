#pragma once
// TStringList: the platform's unsorted string list; strings stay in the order they were added,
// duplicates and empty strings included. A split of a large text fills it with millions of
// pieces, so they lie end to end in one block.
#include "rtl/PackedStrings.h"

#include <string_view>

class TStringList {
public:
    // Appends a copy of the string as the new last entry.
    void Add(std::string_view text) { strings_.push_back(text); }
    // Removes every entry.
    void Clear() { strings_.resize(0); }
    // Returns the number of entries.
    int Count() const noexcept { return static_cast<int>(strings_.size()); }
    // Returns the entry at the 0-based index (index < Count()); the view lives until the list
    // changes.
    std::string_view operator[](int index) const noexcept { return strings_[static_cast<std::size_t>(index)]; }

private:
    rtl::PackedStrings strings_;
};
