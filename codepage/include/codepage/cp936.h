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

namespace detail {
// Unit of each lead/trail pair, indexed (lead - 0x81) * 191 + (trail - 0x40); 0 where the trail
// byte is 0x7F, which is no trail byte. Generated from ICU's windows-936-2000 converter.
constexpr std::size_t pairTableSize = 126 * 191;
extern const char16_t pairTable[pairTableSize];
constexpr std::size_t pairIndex(unsigned char lead, unsigned char trail)
{
    return static_cast<std::size_t>(lead - 0x81) * 191 + static_cast<std::size_t>(trail - 0x40);
}
constexpr char16_t euroSign = 0x20AC;        // byte 0x80
constexpr char16_t byteFFCharacter = 0xF8F5; // byte 0xFF, as on the target system
}

// Decodes the character at data[0] (size >= 1 bytes available) into one UTF-16 unit;
// returns the number of bytes it takes, 1 or 2. Inline: the engine decodes every character.
inline std::size_t decodeCharacter(const unsigned char* data, std::size_t size, char16_t& unit)
{
    const unsigned char byte = data[0];
    if (byte < 0x80) {
        unit = byte;
        return 1;
    }
    if (isLeadByte(byte) && size > 1 && isTrailByte(data[1])) {
        unit = detail::pairTable[detail::pairIndex(byte, data[1])];
        return 2;
    }
    unit = byte == 0x80 ? detail::euroSign : byte == 0xFF ? detail::byteFFCharacter : char16_t(undecodableBase + byte);
    return 1;
}

// Returns the UTF-16 text of the given code-page bytes.
std::u16string decode(std::string_view bytes);

// Returns the code-page bytes of the given UTF-16 text; a character the code page cannot hold
// becomes "?".
std::string encode(std::u16string_view text);

// Returns the offset just past the character that begins at offset (offset < text.size()):
// one step of two bytes for a double-byte character or for CR LF, of one byte otherwise.
std::size_t nextCharacter(std::string_view text, std::size_t offset);

}
