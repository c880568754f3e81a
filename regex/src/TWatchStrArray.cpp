#include "regex/Regex.h"

#include <limits>
#include <stdexcept>

TWatchStrArray::TWatchStrArray(std::initializer_list<std::string_view> strings)
{
    std::size_t bytes = 0;
    for (const std::string_view string : strings)
        bytes += string.size();
    reserve(strings.size(), bytes);
    for (const std::string_view string : strings)
        push_back(string);
}

void TWatchStrArray::reserve(std::size_t count, std::size_t bytes)
{
    ends_.reserve(count);
    bytes_.reserve(bytes);
}

void TWatchStrArray::push_back(std::string_view string)
{
    if (string.size() > std::numeric_limits<std::uint32_t>::max() - bytes_.size())
        throw std::length_error("TWatchStrArray holds less than 4 GiB");
    bytes_.insert(bytes_.end(), string.begin(), string.end());
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

void TWatchStrArray::resize(std::size_t count)
{
    if (count < size())
        bytes_.resize(count == 0 ? 0 : ends_[count - 1]);
    ends_.resize(count, static_cast<std::uint32_t>(bytes_.size()));
}

bool operator==(const TWatchStrArray& left, const TWatchStrArray& right)
{
    return left.ends_ == right.ends_ && left.bytes_ == right.bytes_;
}
