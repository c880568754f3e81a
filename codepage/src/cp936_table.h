#pragma once
#include <cstddef>

namespace codepage::detail {
// Unit of each lead/trail pair, indexed (lead - 0x81) * 191 + (trail - 0x40); 0 where the
// trail byte is 0x7F, which is no trail byte.
constexpr std::size_t pairTableSize = 126 * 191;
extern const char16_t pairTable[pairTableSize];
}
