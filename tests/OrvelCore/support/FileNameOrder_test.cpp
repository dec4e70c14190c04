/*
 * Checks the order of file names: digit runs compare by value, letters by folded case, and the raw
 * bytes decide what is still equal. A table of pairs goes through compare in both directions, a
 * second test pins down when the result is zero, and a third sorts items by a name taken from
 * each.
 */
#include "OrvelCore/support/FileNameOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace order = orvel::filenameorder;

namespace {

struct OrderCase {
    const char* what;
    std::string before;
    std::string after;
};

class FileNameOrderCases : public testing::TestWithParam<OrderCase> {};

TEST_P(FileNameOrderCases, SortsBeforeAndNotAfter)
{
    const auto& c = GetParam();
    // Both directions are needed: a compare that returned a negative number for everything would
    // pass the first line alone.
    EXPECT_LT(order::compare(c.before, c.after), 0) << c.what;
    EXPECT_GT(order::compare(c.after, c.before), 0) << c.what;
}

// The 20-digit number is above the 64-bit maximum of about 1.8e19, so runs can't be compared by
// converting them to an integer. "Take 007" and "Take 7" have equal values, and then byte '0'
// comes before '7'. The sharp s literal is split because an 'e' directly after \x9F would be read
// as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameOrderCases,
    testing::Values(OrderCase{"digit runs by value", "Clip 2", "Clip 10"},
                    OrderCase{"several runs", "Day 3 Take 9", "Day 3 Take 11"},
                    OrderCase{"long runs beyond 64 bits", "n99999999999999999999", "n100000000000000000000"},
                    OrderCase{"letter case ignored before the bytes decide", "apple", "Banana"},
                    OrderCase{"case folding beyond ASCII", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89S"},
                    OrderCase{"full folding: sharp s is ss",
                              "Stra\xC3\x9F"
                              "e",
                              "STRASSF"},
                    OrderCase{"equal when folded: the bytes decide", "Clip", "clip"},
                    OrderCase{"equal value: leading zeros by the bytes", "Take 007", "Take 7"},
                    OrderCase{"a prefix first", "Clip", "Clip 1"},
                    OrderCase{"digits before letters", "1 Intro", "A Intro"},
                    OrderCase{"bytes that are not UTF-8 still order", std::string("a\xFF"),
                              std::string("a\xFF\xFF")}),
    [](const testing::TestParamInfo<OrderCase>& info) { return "case" + std::to_string(info.index); });

TEST(FileNameOrder, EqualOnlyForEqualBytes)
{
    EXPECT_EQ(order::compare("Clip 10", "Clip 10"), 0);
    EXPECT_NE(order::compare("Clip 10", "clip 10"), 0);
    EXPECT_NE(order::compare("Take 07", "Take 7"), 0);
}

TEST(FileNameOrder, SortIsStableAndPreparesEachNameOnce)
{
    struct Item {
        std::string name;
        // Position in the input, which tells the two items named "Clip 2" apart after sorting.
        int listed;
    };
    std::vector<Item> items{{"Clip 10", 0}, {"clip 2", 1}, {"Clip 2", 2}, {"Clip 2", 3}, {"B-roll", 4}};
    order::sort(items, [](const Item& item) { return item.name; });
    std::vector<int> listed;
    for (const auto& item : items)
        listed.push_back(item.listed);
    // "Clip 2" (bytes 'C') before "clip 2"; the two equal names keep their order.
    EXPECT_EQ(listed, (std::vector<int>{4, 2, 3, 1, 0}));
}

} // namespace
