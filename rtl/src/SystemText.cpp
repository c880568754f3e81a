#include "SystemText.h"

#include "codepage/cp936.h"

#include <cstring>

#include <locale.h>

namespace rtl {

namespace {

// Returns the length of the well-formed UTF-8 sequence at text[at] and its character's code in
// code, "?" beyond the BMP (the code page holds BMP characters only), or 0 when there is none.
std::size_t decodeUtf8(std::string_view text, std::size_t at, char16_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const auto continues = [&](std::size_t i) { return at + i < text.size() && (byte(i) & 0xC0) == 0x80; };
    if (byte(0) < 0x80) {
        code = byte(0);
        return 1;
    }
    if (byte(0) >= 0xC2 && byte(0) < 0xE0 && continues(1)) {
        code = static_cast<char16_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
        return 2;
    }
    if (byte(0) >= 0xE0 && byte(0) < 0xF0 && continues(1) && continues(2)) {
        const char32_t decoded = ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
        if (decoded < 0x800 || (decoded >= 0xD800 && decoded < 0xE000))
            return 0;
        code = static_cast<char16_t>(decoded);
        return 3;
    }
    if (byte(0) >= 0xF0 && byte(0) < 0xF5 && continues(1) && continues(2) && continues(3)) {
        const char32_t decoded = ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6);
        if (decoded < 0x10000 || decoded > 0x10FFFF)
            return 0;
        code = u'?';
        return 4;
    }
    return 0;
}

// The environment's language for messages, with UTF-8 text whatever the program's own locale
// settings; English where the language's locale is not installed. Null only when not even that
// can be made.
locale_t messagesLocale()
{
    static const locale_t locale = [] {
        const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        if (!utf8)
            return utf8;
        const locale_t messages = newlocale(LC_MESSAGES_MASK, "", utf8);
        return messages ? messages : utf8;
    }();
    return locale;
}

}

AnsiString ansiFromSystem(std::string_view text)
{
    std::u16string units;
    for (std::size_t at = 0; at < text.size();) {
        char16_t code = 0;
        const std::size_t length = decodeUtf8(text, at, code);
        if (length == 0) {
            units += static_cast<char16_t>(codepage::undecodableBase + static_cast<unsigned char>(text[at]));
            ++at;
        } else {
            units += code;
            at += length;
        }
    }
    return codepage::encode(units);
}

AnsiString systemErrorMessage(int error)
{
    const locale_t locale = messagesLocale();
    AnsiString message = ansiFromSystem(locale ? strerror_l(error, locale) : std::strerror(error));
    // Trail bytes of the code page are 0x40 and above, so these bytes always end a character.
    while (!message.empty()) {
        const auto last = static_cast<unsigned char>(message.back());
        if (last > ' ' && last != '.' && last != 0x7F)
            break;
        message.pop_back();
    }
    return message;
}

}
