#pragma once
// Code page 936 (GBK as Windows has it) <-> UTF-16, lossless for every byte string.
//
// A valid character decodes to its BMP code point. A byte that starts no valid character decodes
// to the lone surrogate U+DC00 + byte, and encodes back to that byte, so decode then encode gives
// back the same bytes whatever they were.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace codepage {

// The unit a byte that does not decode becomes: undecodableBase + byte.
constexpr char16_t undecodableBase = 0xDC00;

// Returns true for a byte that starts a double-byte character (0x81 to 0xFE).
constexpr bool isLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Returns true for a byte that can end a double-byte character (0x40 to 0xFE but 0x7F).
constexpr bool isTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

// Decodes the character at data[0] (size >= 1 bytes available) into one UTF-16 unit;
// returns the number of bytes it takes, 1 or 2.
std::size_t decodeCharacter(const unsigned char* data, std::size_t size, char16_t& unit);

// Returns the UTF-16 text of the given code-page bytes.
std::u16string decode(std::string_view bytes);

// Returns the code-page bytes of the given UTF-16 text; a character the code page cannot hold
// becomes "?".
std::string encode(std::u16string_view text);

// Returns the offset just past the character that begins at offset (offset < text.size()):
// one step of two bytes for a double-byte character or for CR LF, of one byte otherwise.
std::size_t nextCharacter(std::string_view text, std::size_t offset);

}
