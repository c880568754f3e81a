// Any byte string survives decode then encode, and the character step agrees with the decoder.
#include "Check.h"

#include "codepage/cp936.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = codepage::decode(bytes);
    const std::string encoded = codepage::encode(text);
    if (encoded != bytes)
        fuzz::fail("encode(decode(bytes)) differs from bytes", {{"bytes", bytes}, {"encoded", encoded}});

    // Walk the text by decodeCharacter and by nextCharacter side by side: the step must be the
    // decoder's, except that CR LF is one step, and every unit must be the one decode gave.
    std::size_t offset = 0;
    std::size_t unitIndex = 0;
    while (offset < size) {
        char16_t unit;
        const std::size_t width = codepage::decodeCharacter(data + offset, size - offset, unit);
        if (width < 1 || width > 2 || unitIndex >= text.size() || text[unitIndex] != unit)
            fuzz::fail("decodeCharacter disagrees with decode", {{"bytes", bytes}, {"from", bytes.substr(offset)}});
        const bool crlf = data[offset] == '\r' && offset + 1 < size && data[offset + 1] == '\n';
        const std::size_t expected = offset + (crlf ? 2 : width);
        const std::size_t next = codepage::nextCharacter(bytes, offset);
        if (next != expected)
            fuzz::fail("nextCharacter does not land on the next character", {{"bytes", bytes}, {"from", bytes.substr(offset)}});
        unitIndex += crlf ? 2 : 1;
        offset = next;
    }
    if (unitIndex != text.size())
        fuzz::fail("decode gave more units than characters", {{"bytes", bytes}});
    return 0;
}
