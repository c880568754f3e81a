/*
 * Keeps strings end to end in bytes_, of which byteCount_ bytes are used; ends_ holds their 32-bit
 * end offsets, which caps the total.
 */
#include "rtl/PackedStrings.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace rtl {

void PackedStrings::reserve(std::size_t count, std::size_t bytes)
{
    ends_.reserve(count);
    if (bytes > bytes_.size())
        reserveBytes(bytes);
}

void PackedStrings::reserveBytes(std::size_t bytes)
{
    constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
    if (bytes > most)
        throw std::length_error("A string list holds less than 4 GiB");
    bytes_.resize(std::min(std::max(bytes, 2 * bytes_.size()), most));
}

void PackedStrings::resize(std::size_t count)
{
    // Shrinking drops the bytes past the last kept string; growing adds empty strings, all ending
    // at byteCount_.
    if (count < size())
        byteCount_ = count == 0 ? 0 : ends_[count - 1];
    ends_.resize(count, static_cast<std::uint32_t>(byteCount_));
}

bool operator==(const PackedStrings& left, const PackedStrings& right)
{
    // Equal ends are needed too: "ab", "c" and "a", "bc" share the same bytes.
    return left.ends_ == right.ends_ &&
           std::equal(left.bytes_.data(), left.bytes_.data() + left.byteCount_, right.bytes_.data(),
                      right.bytes_.data() + right.byteCount_);
}

}
