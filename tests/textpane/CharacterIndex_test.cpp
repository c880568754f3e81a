#include "textpane/CharacterIndex.h"

#include "codepage/cp936.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using textpane::ByteRange;
using textpane::CharacterIndex;
using textpane::TextBuffer;

namespace {

using namespace std::string_literals;

// The offset where each UTF-16 unit of the decoded text begins, and the text's size last: the code
// page module's own decoding, one character at a time.
std::vector<std::size_t> unitStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t offset = 0; offset < text.size();) {
        starts.push_back(offset);
        char16_t unit;
        offset += codepage::decodeCharacter(data + offset, text.size() - offset, unit);
    }
    starts.push_back(text.size());
    return starts;
}

// Checks the index both ways at every unit (or, on a long text, at every step-th one).
void expectAgrees(const CharacterIndex& index, const std::string& text, std::size_t step = 1)
{
    const std::vector<std::size_t> starts = unitStarts(text);
    ASSERT_EQ(index.size(), codepage::decode(text).size());
    ASSERT_EQ(index.size(), starts.size() - 1);
    for (std::size_t unit = 0; unit < starts.size(); unit += step) {
        ASSERT_EQ(index.unitsBefore(starts[unit]), unit) << "at byte " << starts[unit];
        ASSERT_EQ(index.offsetOf(unit), starts[unit]) << "unit " << unit;
    }
    EXPECT_EQ(index.unitsBefore(text.size()), index.size());
    EXPECT_EQ(index.offsetOf(index.size() + 5), text.size());
}

struct TextCase {
    const char* name;
    std::string text;
};

class Texts : public ::testing::TestWithParam<TextCase> {};

TEST_P(Texts, CountsUnitsAsTheDecoderMakesThem)
{
    TextBuffer buffer;
    buffer.setText(GetParam().text);
    const CharacterIndex index(buffer);
    expectAgrees(index, GetParam().text, GetParam().text.size() > 1000 ? 101 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Texts,
    ::testing::Values(TextCase{"Empty", ""}, TextCase{"Ascii", "abc\r\ndef"},
                      TextCase{"ChinesePairs", "\xD6\xD0\xCE\xC4 x"},
                      TextCase{"LeadByteLast", "ab\xD6"},
                      TextCase{"LeadBeforeNonTrail", "\xD6\x7F\xD6\x0D\x0A"},
                      TextCase{"RunOfLeadBytes", "\x81\x81\x81\x81\x81"},
                      TextCase{"ZeroAndUndecodable", "\x00\x80\xFF\xFE"s},
                      // Pairs across the index's 64 KiB stretches, the run's parity deciding.
                      TextCase{"LongRunOfLeadBytes", std::string(200001, '\xB0') + "a"},
                      TextCase{"LongChinese", [] {
                                   std::string text;
                                   for (int i = 0; i < 70000; ++i)
                                       text += i % 7 == 0 ? "\r\n" : "\xD6\xD0";
                                   return text;
                               }()}),
    [](const ::testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

// Random edits of a long text of bytes that pair in many ways; after each the index agrees with a
// fresh decoding, and it reports the units that the edit removed.
TEST(CharacterIndexEdits, AgreeWithTheDecoderAfterEveryEdit)
{
    std::mt19937 random(20);
    const std::string alphabet = "a\r\n\x81\xB0\xA1\x7F\x40\xFF\x80"s;
    const auto randomBytes = [&](std::size_t length) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i)
            bytes += alphabet[random() % alphabet.size()];
        return bytes;
    };
    std::string text = randomBytes(150000);
    TextBuffer buffer;
    buffer.setText(text);
    CharacterIndex index(buffer);
    for (int edit = 0; edit < 150; ++edit) {
        const std::vector<std::size_t> starts = unitStarts(text);
        std::size_t begin = starts[random() % starts.size()];
        std::size_t end = starts[std::min(starts.size() - 1, static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), begin) - starts.begin()) + random() % (edit % 10 == 0 ? 100000 : 8))];
        // The buffer edits between its own character boundaries.
        begin = buffer.boundaryAtOrBefore(begin);
        end = buffer.boundaryAtOrBefore(end);
        const std::string inserted = randomBytes(edit % 17 == 0 ? 150000 : random() % 6);
        buffer.replace({begin, end}, inserted);
        const std::size_t removedUnits = index.replaced(begin, end - begin, inserted.size());
        const std::size_t unitsBefore = codepage::decode(text).size();
        text.replace(begin, end - begin, inserted);
        ASSERT_EQ(buffer.text(), text);
        expectAgrees(index, text, 997);
        // Where the pairing at the edit's ends stays as it was, the removed units are exact.
        if (codepage::decode(text.substr(0, begin)).size() + codepage::decode(inserted).size() +
                codepage::decode(text.substr(begin + inserted.size())).size() == index.size())
        {
            EXPECT_EQ(unitsBefore - removedUnits + codepage::decode(inserted).size(), index.size());
        }
    }
}

}
