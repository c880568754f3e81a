#pragma once
// The benchmarks' window text: short lines of Chinese and ASCII, an e-mail address on every tenth.
#include "codepage/cp936.h"
#include "rtl/AnsiString.h"

#include <string>

inline AnsiString makeSampleText(std::size_t bytes)
{
    const AnsiString prose = codepage::encode(u"，这是一行普通的测试文本 with some words ");
    const AnsiString contact = codepage::encode(u"联系人：");
    AnsiString text;
    text.reserve(bytes + 100);
    for (std::size_t line = 0; text.size() < bytes; ++line) {
        text += std::to_string(line);
        if (line % 10 == 0)
            text += contact + "user" + std::to_string(line) + "@example.com\r\n";
        else
            text += prose + std::to_string(line * 7919 % 100000) + "\r\n";
    }
    return text;
}
