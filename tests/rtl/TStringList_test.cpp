#include "rtl/TStringList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Every entry of the list reads back as the string added in its place.
void expectHolds(const TStringList& list, const std::vector<std::string>& expected)
{
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < list.Count(); ++i)
        ASSERT_EQ(list[i], expected[static_cast<std::size_t>(i)]) << "entry " << i;
}

}

TEST(StringList, KeepsEveryEntryAsAddedWhileItGrowsPastLargeBlocks)
{
    // Short pieces, empty ones and zero bytes among them, and a few long ones, until the bytes
    // pass several huge pages: each growth of the block must keep what the entries hold.
    std::mt19937 random(13);
    const std::vector<std::string> shapes = {"", "a", "\xD6\xD0\r\n"s, "x\0y"s, std::string(300, 'b'),
                                             std::string(700000, 'c')};
    TStringList list;
    std::vector<std::string> expected;
    std::size_t bytes = 0;
    while (bytes < 9 * (std::size_t{1} << 20)) {
        std::string piece = shapes[random() % shapes.size()];
        if (!piece.empty())
            piece[0] = static_cast<char>(random());
        list.Add(piece);
        bytes += piece.size();
        expected.push_back(std::move(piece));
    }
    expectHolds(list, expected);
}

TEST(StringList, ClearedListStartsAgainFromNothing)
{
    TStringList list;
    list.Add("first");
    list.Add("");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.Add("again");
    list.Add("");
    list.Add("more");
    expectHolds(list, {"again", "", "more"});
}
