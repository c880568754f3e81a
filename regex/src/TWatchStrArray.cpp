/*
 * Builds the array from a list, adding up the lengths first to reserve room once.
 */
#include "regex/WatchArrays.h"

TWatchStrArray::TWatchStrArray(std::initializer_list<std::string_view> strings)
{
    std::size_t bytes = 0;
    for (const std::string_view string : strings)
        bytes += string.size();
    reserve(strings.size(), bytes);
    for (const std::string_view string : strings)
        push_back(string);
}
