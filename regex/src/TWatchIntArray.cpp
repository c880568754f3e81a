/*
 * Keeps 32-bit integers in one owned block that grows on demand.
 */
#include "regex/WatchArrays.h"

#include <algorithm>
#include <cstring>
#include <utility>

TWatchIntArray::TWatchIntArray(std::initializer_list<std::int32_t> values)
{
    resize(values.size());
    std::copy(values.begin(), values.end(), begin());
}

TWatchIntArray::TWatchIntArray(rtl::OwnedBlock storage, std::size_t count) noexcept
    : storage_(std::move(storage)), size_(count)
{
}

void TWatchIntArray::resize(std::size_t count)
{
    // Doubling keeps repeated growth cheap: from capacity 4, 5 elements get room for 8, but 20 get
    // exactly 20.
    if (count > capacity())
        storage_.resize(std::max(count, 2 * capacity()) * sizeof(std::int32_t));
    // New storage is uninitialised and a shrink leaves old values behind, so added elements are
    // zeroed here.
    if (count > size_)
        std::memset(data() + size_, 0, (count - size_) * sizeof(std::int32_t));
    size_ = count;
}

bool operator==(const TWatchIntArray& left, const TWatchIntArray& right) noexcept
{
    return std::equal(left.begin(), left.end(), right.begin(), right.end());
}
