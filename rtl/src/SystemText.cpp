#include "SystemText.h"

#include "codepage/cp936.h"

#include <cstring>

#include <locale.h>

namespace rtl {

namespace {

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Returns the length of the well-formed UTF-8 sequence of a BMP character at text[at] and its
// code in code, or 0 when there is none (the code page holds BMP characters only).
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

std::string systemName(const AnsiString& name)
{
    std::string out;
    for (const char16_t unit : codepage::decode(name)) {
        // A byte that does not decode is a lone surrogate: it stands for itself.
        if (unit >= codepage::undecodableBase && unit <= codepage::undecodableBase + 0xFF)
            out += static_cast<char>(unit - codepage::undecodableBase);
        else
            appendUtf8(out, unit);
    }
    return out;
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
