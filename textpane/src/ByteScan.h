#pragma once
// The two scans the pane's model runs over long stretches of bytes, sixteen bytes at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace textpane {

// Appends base + the offset of every line start that data[0, length) ends a break before: after an
// LF, and after a CR whose next byte (data[length] when at the end, given as following) is no LF.
// following is -1 when nothing comes after the stretch.
void appendLineStarts(const unsigned char* data, std::size_t length, int following, std::size_t base,
                      std::vector<std::uint32_t>& starts);

// Returns the offset of the last byte of data[0, length) that is no lead byte (outside 0x81-0xFE),
// or length when every byte is one: such a byte always ends a character.
std::size_t lastNonLeadByte(const unsigned char* data, std::size_t length);

}
