/*
 * Converts whole strings between code page 936 bytes and UTF-16, and steps through byte text one
 * character at a time. Decoding walks the bytes with the inline decodeCharacter, while encoding
 * looks each unit up in a reverse table built from the same pair table on first use. Stepping
 * needs neither table, only the lead and trail byte ranges, and unlike decoding it takes CR LF as
 * one character.
 */
#include "codepage/cp936.h"

#include <array>
#include <memory>

namespace codepage {

namespace {

using detail::byteFFCharacter;
using detail::euroSign;
using detail::pairIndex;

// For each UTF-16 unit, the bytes it encodes to (high byte first for a pair); 0 where code page
// 936 has no such character. Built once from the decoding table, its exact inverse.
const std::array<std::uint16_t, 0x10000>& encodingTable()
{
    // A local static is initialised once even when threads race to the first call; the 128 KB
    // array lives on the heap.
    static const std::unique_ptr<std::array<std::uint16_t, 0x10000>> table = [] {
        auto built = std::make_unique<std::array<std::uint16_t, 0x10000>>();
        built->fill(0);
        // Starts at 1 because an entry of 0 means "no such character"; encode handles unit 0
        // itself.
        for (unsigned byte = 1; byte < 0x80; ++byte)
            (*built)[byte] = static_cast<std::uint16_t>(byte);
        (*built)[euroSign] = 0x80;
        (*built)[byteFFCharacter] = 0xFF;
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
            (*built)[undecodableBase + byte] = static_cast<std::uint16_t>(byte);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
                if (trail != 0x7F)
                    (*built)[detail::pairTable[pairIndex(static_cast<unsigned char>(lead),
                                                         static_cast<unsigned char>(trail))]] =
                        static_cast<std::uint16_t>(lead << 8 | trail);
        return built;
    }();
    return *table;
}

}

std::u16string decode(std::string_view bytes)
{
    std::u16string text;
    // Enough for any input, since each unit uses up at least one byte.
    text.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t offset = 0; offset < bytes.size();) {
        char16_t unit;
        offset += decodeCharacter(data + offset, bytes.size() - offset, unit);
        text.push_back(unit);
    }
    return text;
}

std::string encode(std::u16string_view text)
{
    const auto& table = encodingTable();
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        const std::uint16_t encoded = table[unit];
        // Tested before the entry, which cannot tell U+0000 from a missing character.
        if (unit == 0)
            bytes.push_back('\0');
        else if (encoded == 0)
            bytes.push_back('?');
        else if (encoded > 0xFF) {
            // For a pair D2 BB the entry is 0xD2BB, written as D2, then BB.
            bytes.push_back(static_cast<char>(encoded >> 8));
            bytes.push_back(static_cast<char>(encoded & 0xFF));
        } else
            bytes.push_back(static_cast<char>(encoded));
    }
    return bytes;
}

std::size_t nextCharacter(std::string_view text, std::size_t offset)
{
    const auto byte = static_cast<unsigned char>(text[offset]);
    // A lead byte or CR at the very end has nothing to join and counts as one byte.
    if (offset + 1 < text.size()) {
        const auto following = static_cast<unsigned char>(text[offset + 1]);
        if ((byte == '\r' && following == '\n') || (isLeadByte(byte) && isTrailByte(following)))
            return offset + 2;
    }
    return offset + 1;
}

}
