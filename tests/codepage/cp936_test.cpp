#include "codepage/cp936.h"

#include <gtest/gtest.h>

#include <random>

using codepage::decode;
using codepage::encode;
using codepage::nextCharacter;

TEST(Cp936, DecodesKnownCharacters)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"ascii", "ab\r\n", u"ab\r\n"},
        {"zero byte kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"chinese", "\xD6\xD0\xCE\xC4", u"中文"},
        {"label brackets", "\xA1\xBE\xA1\xBF", u"【】"},
        {"euro at 0x80", "\x80", u"\u20AC"},
        {"0xFF as on the target system", "\xFF", u"\uF8F5"},
        {"middle dot below U+0100", "\xA1\xA4", u"\u00B7"},
        {"lone lead byte at end", "a\x81", u"a\xDC81"},
        {"lead byte before a non-trail byte", "\x81\x30", u"\xDC81" u"0"},
        {"lead byte before 0x7F", "\xB0\x7F", u"\xDCB0\x7F"},
        {"lead byte before 0xFF", "\xB0\xFF", u"\xDCB0\uF8F5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.text) << c.name;
        EXPECT_EQ(encode(c.text), c.bytes) << c.name;
    }
}

TEST(Cp936, EncodesWhatItCannotHoldAsQuestionMark)
{
    EXPECT_EQ(encode(u"a\U0001F600b"), "a??b"); // a surrogate pair: two units, neither held
    EXPECT_EQ(encode(u"\u0E01"), "?");          // Thai has no place in code page 936
    EXPECT_EQ(encode(u"\xD800"), "?");
}

TEST(Cp936, EveryByteStringRoundTrips)
{
    std::string all;
    for (int lead = 0; lead < 256; ++lead)
        for (int trail = 0; trail < 256; ++trail) {
            all.push_back(static_cast<char>(lead));
            all.push_back(static_cast<char>(trail));
        }
    EXPECT_EQ(encode(decode(all)), all);

    std::mt19937 random(936);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 12, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random() % 4 == 0 ? "\r\n\x81\xA1"[random() % 4] : random());
        ASSERT_EQ(encode(decode(bytes)), bytes);
    }
}

TEST(Cp936, NextCharacterStepsWholeCharacters)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t offset;
        std::size_t next;
    };
    const Case cases[] = {
        {"ascii", "ab", 0, 1},
        {"CR LF is one", "\r\nx", 0, 2},
        {"lone CR", "\rx", 0, 1},
        {"LF CR is two", "\n\r", 0, 1},
        {"double-byte", "\xD6\xD0x", 0, 2},
        {"trail looking like a backslash", "\x81\x5C", 0, 2},
        {"lead at the end", "a\xD6", 1, 2},
        {"lead before CR", "\xD6\r", 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextCharacter(c.text, c.offset), c.next) << c.name;
}
